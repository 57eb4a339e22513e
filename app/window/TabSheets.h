#pragma once

// The tab sheets of a channel window's page control, named as the window's parts look them up.

#include <QLatin1String>
#include <QTabWidget>
#include <QWidget>

// Adds page as a sheet. A sheet asks for no room of its own: ten windows tiled share the main window's
// area as it is, and a sheet smaller than its contents shows what fits.
inline QWidget* addTabSheet(QTabWidget* pages, QWidget* page, const char* name)
{
    page->setObjectName(QLatin1String(name));
    page->setMinimumSize(1, 1);
    pages->addTab(page, QLatin1String(name));
    return page;
}

// A new empty sheet.
inline QWidget* addTabSheet(QTabWidget* pages, const char* name)
{
    return addTabSheet(pages, new QWidget(pages), name);
}
