#pragma once

#include <QString>
#include <QStringList>

// Which of Qt's display platforms the program runs on. In a Wayland session with an X server beside
// it (XWayland) the program stays on X11: there the recording indicator places itself and never takes
// the focus, which a Wayland client may not do. Qt alone would take Wayland wherever its Wayland
// plugin is installed. A platform the user chose (QT_QPA_PLATFORM, -platform) stands.
class DisplayPlatform {
public:
    struct Session {
        bool wayland = false;      // WAYLAND_DISPLAY, or XDG_SESSION_TYPE "wayland"
        bool xDisplay = false;     // DISPLAY
        bool chosenByUser = false; // QT_QPA_PLATFORM, or -platform on the command line
    };

    // The session of this process; `arguments` without the program.
    static Session current(const QStringList& arguments);
    // The platforms to ask Qt for, in Qt's order of trying ("xcb;wayland"), or empty where Qt's own
    // choice stands.
    static QString preferred(const Session& session);
    // The log line naming the platform that runs and why.
    static QString logLine(const QString& platformName, const Session& session);
};
