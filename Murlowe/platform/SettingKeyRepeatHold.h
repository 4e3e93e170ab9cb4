#pragma once

#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/KeyRepeatSetting.h"
#include "Murlowe/platform/LazyXDisplay.h"

#include <QElapsedTimer>
#include <QTimer>
#include <vector>

// The key repeat held off through the desktop's own setting. A note at `notePath` says while the setting
// is off on our account and how to put it back, so that a start after a crash does.
class SettingKeyRepeatHold final : public KeyRepeatHold {
public:
    SettingKeyRepeatHold(std::unique_ptr<KeyRepeatSetting> setting, const QString& notePath);
    ~SettingKeyRepeatHold() override;

    void holdOff(std::function<void()> ready) override;
    void putBack() override;

private:
    void begin();
    void checkWindowsTold();
    void runReady();
    void restore();
    // Without the note a crash would leave the user's repeat off for good: no note, no hold.
    bool writeNote();

    std::unique_ptr<KeyRepeatSetting> m_setting;
    QString m_notePath;
    std::vector<std::function<void()>> m_ready;
    int m_holds = 0;
    bool m_heldOff = false;
    QByteArray m_state;
    QTimer m_poll;
    QElapsedTimer m_waited;
    LazyXDisplay m_display;
};
