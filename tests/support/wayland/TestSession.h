#pragma once

#include <QString>

// The session a test of a desktop needs, as tools/test-env starts it: its --NAME option, the name it
// is shown by, and the XDG_CURRENT_DESKTOP it sets (empty where any Wayland session will do).
struct TestSession {
    const char* option;
    const char* shownAs;
    const char* currentDesktop = "";

    // Why this process is not in that session, or empty: the reason test-env gave in
    // MURLOWE_TEST_NO_<OPTION> for not starting it, or no such session around.
    QString missing() const;
};
