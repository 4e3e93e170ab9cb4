#pragma once

#include "Murlowe/app/DockPresence.h"

#include <QObject>

class WindowRegistry;

// Keeps the app's taskbar presence (the "Dock" setting) in step with its windows: decided again
// whenever a window opens or closes or the setting changes, and logged when it turns.
class ActivationPolicy : public QObject {
    Q_OBJECT
public:
    explicit ActivationPolicy(WindowRegistry& windows, QObject* parent = nullptr);

    // The policy in force; the launch sets the stored setting's, a reopen makes it regular.
    void setRegular(bool regular) { m_regular = regular; }
    // `closing` is a window being closed, which no longer counts.
    void refresh(const void* closing = nullptr);

    DockPresence& presence() { return m_presence; }
    const DockPresence& presence() const { return m_presence; }

private:
    WindowRegistry& m_windows;
    bool m_regular = true;
    DockPresence m_presence;
};
