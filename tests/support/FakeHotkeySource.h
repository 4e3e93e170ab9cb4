#pragma once

#include "Murlowe/platform/HotkeySource.h"

// A key-event source driven by the test; `available` decides whether starting succeeds.
class FakeHotkeySource final : public HotkeySource {
public:
    bool available = true;
    int startAttempts = 0;

    bool start() override
    {
        ++startAttempts;
        m_listening = available;
        return m_listening;
    }
    void stop() override { m_listening = false; }
    bool isListening() const override { return m_listening; }
    PermissionReading reading() const override
    {
        return {available ? PermissionState::granted : PermissionState::denied, PermissionIssue::none};
    }

    void press(quint32 keycode, KeyRole role) { emit keyChanged(keycode, role, true); }
    void release(quint32 keycode, KeyRole role) { emit keyChanged(keycode, role, false); }

private:
    bool m_listening = false;
};
