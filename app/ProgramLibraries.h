#pragma once

#include <QString>

class QWidget;

// Module handles of the four libraries, loaded by the main window from the program folder.
// Null when a library could not be loaded; every user tests its handle before it binds anything.
extern void* chartViewLibrary;   // libQuellmira.so
extern void* recordFileLibrary;  // libTessaprun.so
extern void* linkLibrary;        // libFernolith.so
extern void* codingLibrary;      // libMorvadel.so

// Loads the four libraries from folder (with its trailing separator), in the order chart view,
// record files, device links, coding. Each one that fails is named in a message box (caption
// "Error") and loading goes on with the next. A library already loaded stays as it is.
void loadProgramLibraries(const QString& folder, QWidget* parent);

// Releases the libraries that loaded, in the order of loading. Every object obtained from a
// library must be gone by then.
void releaseProgramLibraries();
