#pragma once

#include "tests/support/wayland/PasteTarget.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// The application in front: murlowe-wayland-text-client started on Qt's wayland platform (a native
// Wayland window), or on xcb as an X client of the compositor's XWayland under an X resource name
// of the test's choosing, or murlowe-gtk-text-client, its like on GTK, as a native Wayland window;
// its window and text field focused by the compositor as any new window is. What it reports on stdout
// is read here.
class WaylandTextClient final : public PasteTarget {
public:
    enum class Toolkit { qt, gtk3, gtk4 };

    explicit WaylandTextClient(Toolkit toolkit = Toolkit::qt);
    // On XWayland, its WM_CLASS instance name `resourceName` (e.g. "xterm").
    explicit WaylandTextClient(const QString& resourceName);
    ~WaylandTextClient() override;
    WaylandTextClient(const WaylandTextClient&) = delete;
    WaylandTextClient& operator=(const WaylandTextClient&) = delete;

    // Starts it and waits until its window has the keyboard; false with the reason in why().
    bool startFocused(int timeoutMs);
    bool open(int timeoutMs) override { return startFocused(timeoutMs); }
    // The field's text once something arrived and every key on it is up.
    QString waitForArrival(int timeoutMs) override;
    // Waits until its window has the keyboard again (after another window took it).
    bool waitUntilFocused(int timeoutMs);
    bool isFocused() const { return m_focused; }
    // The field's text as last reported.
    QString text() const { return m_text; }
    // Waits until the field's text is `expected`; false when it never was within the time.
    bool waitForText(const QString& expected, int timeoutMs);
    // Waits until the field's text is not empty.
    bool waitForAnyText(int timeoutMs);
    // Waits until every key pressed on the field so far has come up, so that no repeat of a held key
    // can add to its text any more.
    bool waitForKeysUp(int timeoutMs);
    // What went wrong, with its output, for a failed step's message.
    QString why() const override;

private:
    void readLines();

    QString m_program;
    QProcess m_process;
    QByteArray m_partial;
    QByteArray m_errorOutput;
    QStringList m_lines;
    QString m_wantedPlatform = QStringLiteral("wayland");
    QStringList m_arguments;
    QString m_platform;
    QString m_text;
    bool m_focused = false;
    int m_textLinesSinceKeysUp = 0;
};
