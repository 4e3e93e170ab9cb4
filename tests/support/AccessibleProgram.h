#pragma once

#include <QDBusConnection>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

// The widgets of another program as its accessibility bus (AT-SPI over D-Bus) shows them: found by
// role and name, pressed through their own actions, given the focus and typed into through XTest,
// as a user of a screen reader would. A Qt program publishes its widgets there when started with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in a session with the accessibility bus (tools/test-env).
class AccessibleProgram {
public:
    struct Node {
        QString service;
        QString path;
        QString role; // AT-SPI role names: "push button", "text", "password text", "progress bar"…
        QString name;
        bool enabled = false;
    };

    // Environment a program needs to publish its widgets.
    static constexpr const char* kAlwaysOnVariable = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";

    // How the program's toolkit marks its widgets: Qt says "showing" and "enabled", GTK 4 says
    // "visible" and "sensitive" (a desktop's own dialogs).
    enum class Toolkit { qt, gtk4 };

    explicit AccessibleProgram(qint64 pid, Toolkit toolkit = Toolkit::qt);
    ~AccessibleProgram();
    AccessibleProgram(const AccessibleProgram&) = delete;
    AccessibleProgram& operator=(const AccessibleProgram&) = delete;

    // Why the accessibility bus cannot be reached here, or empty.
    QString missing() const;

    // The program's shown widgets, depth first; empty until it has published them.
    QList<Node> shownNodes() const;
    // The first shown widget `match` accepts, waiting up to `timeoutMs` for one to appear.
    std::optional<Node> waitFor(const std::function<bool(const Node&)>& match, int timeoutMs) const;
    std::optional<Node> waitForName(const QString& name, int timeoutMs) const;

    // Presses the shown, enabled button named `name` once one is there; false if none came.
    bool press(const QString& name, int timeoutMs);
    // The same for the shown, enabled widget of `role` ("check box"…) named `name`.
    bool press(const QString& role, const QString& name, int timeoutMs);
    // Runs the first action (press, toggle, select) of `node`.
    bool press(const Node& node);
    // Focuses the shown field `index` (counted from 0 in the order of the widgets) among those with
    // `role`, gives its window the keyboard and types `text`; true once the field shows it.
    bool type(const QString& role, int index, const QString& text, int timeoutMs);
    // As type(), but the field's text is selected first, so `text` takes its place.
    bool replaceText(const QString& role, int index, const QString& text, int timeoutMs);
    // The text `node` shows; a password field shows none, or masking characters.
    QString text(const Node& node) const;
    // How many characters `node` holds, a password field's too; -1 when it cannot say.
    int characterCount(const Node& node) const;
    // Where `node` is on the screen, in pixels; empty when it cannot say.
    QRect screenRect(const Node& node) const;
    // Rests the pointer on the middle of `node`, as a user's hover.
    bool pointAt(const Node& node);
    // Moves the pointer to the screen's corner, off every widget.
    void pointAway();
    // Clicks the middle of `node` with the left mouse button.
    bool click(const Node& node);
    // The current value of a progress bar or slider.
    std::optional<double> value(const Node& node) const;
    // One line per shown widget, for the message of a failed step.
    QString describe() const;

private:
    void collect(const QString& service, const QString& path, QList<Node>& into) const;
    QString appService() const;
    bool giveWindowTheKeyboard() const;
    // Gives the shown field `index` among those with `role`, and its window, the keyboard focus.
    std::optional<Node> focus(const QString& role, int index, int timeoutMs);
    // Types `typing` into the focused `field` until it shows `wanted` (a password field: holds
    // `wantedLength` characters), typing all of `wanted` again over what arrived when it does not.
    bool typeUntilShown(const Node& field, const QString& typing, const QString& wanted, int wantedLength);
    // Presses keys on the keyboard of the focused window, as xdotool names them ("ctrl+a").
    static bool key(const QString& keys);

    qint64 m_pid = 0;
    Toolkit m_toolkit = Toolkit::qt;
    QString m_busName;
    std::optional<QDBusConnection> m_bus;
    mutable QString m_appService;
};
