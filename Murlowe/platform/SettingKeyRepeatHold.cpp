/*
 * Switches the desktop's key repeat off while at least one hold is open and tells callers when
 * they may go on. The first hold writes the note, flips the setting and starts a poll; callbacks
 * queue until the poll sees the change or gives up waiting. The last putBack restores the saved
 * state and removes the note, so each holdOff needs its own putBack.
 */
#include "Murlowe/platform/SettingKeyRepeatHold.h"

#include "Murlowe/platform/SystemLog.h"
#include "Murlowe/platform/X11KeyFilters.h"

#include <QFile>

namespace {

constexpr int kPollMs = 5;
// The compositor tells XWayland with the same message that tells the windows; past this the keys go anyway.
constexpr int kEvidenceWaitMs = 300;
// Without an X connection nothing shows when the windows have been told.
constexpr int kBlindWaitMs = 50;

} // namespace

SettingKeyRepeatHold::SettingKeyRepeatHold(std::unique_ptr<KeyRepeatSetting> setting, const QString& notePath)
    : m_setting(std::move(setting)), m_notePath(notePath)
{
    m_poll.setInterval(kPollMs);
    QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { checkWindowsTold(); });
    // A note stays for a start whose setting reaches the desktop and knows it.
    if (QFile::exists(m_notePath) && m_setting->canSwitch()) {
        QFile note(m_notePath);
        if (note.open(QIODevice::ReadOnly) && m_setting->putBack(note.readAll())) {
            SystemLog::write(QStringLiteral("Murlowe: key repeat put back after an unfinished paste"));
            QFile::remove(m_notePath);
        }
    }
}

SettingKeyRepeatHold::~SettingKeyRepeatHold()
{
    if (m_heldOff)
        restore();
}

void SettingKeyRepeatHold::holdOff(std::function<void()> ready)
{
    m_ready.push_back(std::move(ready));
    // A further hold during the poll only queues and is told together with the first; once the
    // poll has stopped it is told at once.
    if (++m_holds == 1)
        begin();
    else if (!m_poll.isActive())
        runReady();
}

void SettingKeyRepeatHold::putBack()
{
    if (m_holds == 0 || --m_holds > 0)
        return;
    // Not set when begin left the setting alone, for example because repeat was already off.
    if (m_heldOff)
        restore();
}

void SettingKeyRepeatHold::begin()
{
    if (!m_setting->canSwitch() || !m_setting->isOn()) {
        runReady();
        return;
    }
    m_state = m_setting->state();
    // Written before the switch-off, so that a crash right after it already finds the note in
    // place.
    if (!writeNote()) {
        runReady();
        return;
    }
    m_setting->switchOff();
    m_heldOff = true;
    m_waited.start();
    m_poll.start();
}

void SettingKeyRepeatHold::checkWindowsTold()
{
    Display* display = m_display.get();
    const qint64 waitedMs = m_waited.elapsed();
    // Without a display this turns true at 50 ms, so the 300 ms limit and its warning only concern
    // the X check.
    const bool told = display ? !X11KeyFilters::read(display).repeatKeys : waitedMs >= kBlindWaitMs;
    if (!told && waitedMs < kEvidenceWaitMs)
        return;
    if (!told)
        SystemLog::warningOnce(QStringLiteral(
            "Murlowe: key repeat: XWayland did not show the desktop's repeat off; pasting anyway"));
    m_poll.stop();
    runReady();
}

void SettingKeyRepeatHold::runReady()
{
    // The list is emptied before the calls, so a callback that calls holdOff again does not change
    // the list being walked.
    for (const auto& ready : std::exchange(m_ready, {}))
        ready();
}

void SettingKeyRepeatHold::restore()
{
    m_heldOff = false;
    m_setting->putBack(m_state);
    QFile::remove(m_notePath);
}

bool SettingKeyRepeatHold::writeNote()
{
    QFile note(m_notePath);
    if (note.open(QIODevice::WriteOnly) && note.write(m_state) == m_state.size() && note.flush()) {
        note.close();
        return true;
    }
    SystemLog::warningOnce(QStringLiteral("Murlowe: key repeat left on: cannot write %1 (%2)")
                               .arg(m_notePath, note.errorString()));
    return false;
}
