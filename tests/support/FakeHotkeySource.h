#pragma once

#include "Murlowe/platform/HotkeySource.h"

#include <QMap>
#include <QStringList>
#include <optional>

// A key-event source driven by the test; `available` decides whether starting succeeds. As a source of
// the desktop's shortcuts it reports what the test binds and records what it was asked.
class FakeHotkeySource final : public HotkeySource {
public:
    bool available = true;
    int startAttempts = 0;
    // The preferred triggers of every setPreferredTriggers call, as "pushToTalk|toggle".
    QStringList preferredTriggers;
    // The parent window of every configureShortcuts call.
    QStringList configureCalls;
    bool offersDialog = true;

    bool start() override
    {
        ++startAttempts;
        m_listening = available;
        return m_listening;
    }
    void stop() override { m_listening = false; }
    bool isListening() const override { return m_listening; }
    Mechanism mechanism() const override { return m_mechanism; }
    PermissionReading reading() const override
    {
        if (m_reading)
            return *m_reading;
        return {available ? PermissionState::granted : PermissionState::denied, PermissionIssue::none};
    }
    void setPreferredTriggers(const QString& pushToTalk, const QString& toggle) override
    {
        preferredTriggers << pushToTalk + QLatin1Char('|') + toggle;
    }
    QString boundTrigger(Shortcut shortcut) const override { return m_bound.value(shortcut); }
    void configureShortcuts(const QString& parentWindow) override { configureCalls << parentWindow; }
    bool canConfigureShortcuts() const override { return offersDialog; }

    void press(quint32 keycode, KeyRole role) { emit keyChanged(keycode, role, true); }
    void release(quint32 keycode, KeyRole role) { emit keyChanged(keycode, role, false); }
    // The desktop reports a bound shortcut going down or up.
    void activate(Shortcut shortcut) { emit shortcutChanged(shortcut, true); }
    void deactivate(Shortcut shortcut) { emit shortcutChanged(shortcut, false); }

    // The desktop's side changed: how it is reached, what it bound and what it allows.
    void setMechanism(Mechanism mechanism)
    {
        m_mechanism = mechanism;
        emit bindingChanged();
    }
    void bind(Shortcut shortcut, const QString& trigger)
    {
        m_bound.insert(shortcut, trigger);
        emit bindingChanged();
    }
    void setReading(const PermissionReading& reading)
    {
        m_reading = reading;
        emit bindingChanged();
    }

private:
    bool m_listening = false;
    Mechanism m_mechanism = Mechanism::rawKeys;
    QMap<Shortcut, QString> m_bound;
    std::optional<PermissionReading> m_reading;
};
