#pragma once

#include <QDBusConnection>
#include <QList>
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

    explicit AccessibleProgram(qint64 pid);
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
    // Focuses the shown field `index` (counted from 0 in the order of the widgets) among those with
    // `role`, gives its window the keyboard and types `text`.
    bool type(const QString& role, int index, const QString& text, int timeoutMs);
    // The current value of a progress bar or slider.
    std::optional<double> value(const Node& node) const;
    // One line per shown widget, for the message of a failed step.
    QString describe() const;

private:
    void collect(const QString& service, const QString& path, QList<Node>& into) const;
    QString appService() const;
    bool giveWindowTheKeyboard() const;

    qint64 m_pid = 0;
    QString m_busName;
    std::optional<QDBusConnection> m_bus;
    mutable QString m_appService;
};
