#pragma once

#include "Murlowe/app/AppServices.h"
#include "Murlowe/app/WindowRegistry.h"

#include <QString>
#include <QWidget>

// The program as murlowe builds it, once per test program, on a home of its own and with its
// models on a port nothing answers, for tests that open its windows in the same process and look
// at their widgets. It ends with the test program.
namespace InProcessProgram {

inline constexpr int kWaitMs = 10000;
inline const QString kMainWindow = QStringLiteral("main");

AppServices& app();

// Lets posted layout and paint work run.
void settle();
void signIn();
void signOut();
void closeWindow(const QString& id);
// The main window on the first run's step `step`, signed out unless `signedIn`.
QWidget* firstRun(int step, bool signedIn = false);
// The main window with set-up finished and nobody signed in.
QWidget* signInScreen();
// The main window signed in, on the section named `name`, once the profile fetched on opening it
// has come.
QWidget* section(const char* name);

template <typename T> T* shownChild()
{
    QWidget* window = app().windows().window(kMainWindow);
    return window ? window->findChild<T*>() : nullptr;
}

} // namespace InProcessProgram
