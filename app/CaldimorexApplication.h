#pragma once

#include <QApplication>

#include <functional>

// The application object: an exception that reaches the message loop is shown by the standard
// display and the loop goes on.
class CaldimorexApplication : public QApplication {
    Q_OBJECT
public:
    CaldimorexApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The standard error display: a message box with the error's message, captioned with the
// application's title.
void showException(const QString& message);

// Runs the start-up steps after the single-instance check. An exception that leaves them is shown
// by the standard display and gives a non-zero exit code.
int runStartupSteps(const std::function<int()>& steps);

// Whether the program has a display to show its windows on (or a Qt platform chosen explicitly).
bool desktopSessionAvailable();

// The whole program: single-instance check, forms, message loop. Returns the exit code.
int runCaldimorex(int argc, char** argv);
