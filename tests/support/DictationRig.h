#pragma once

#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/dictation/DictationCoordinator.h"
#include "Murlowe/dictation/DictationStore.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/ManualScheduler.h"

#include <QTemporaryDir>

// Dictations as the coordinator runs them, with the recogniser, the correction and the indicator
// faked and the clipboard and keys the test's own: for tests of what reaches the desktop.
class DictationRig {
public:
    DictationRig(Clipboard& clipboard, KeyInjector& keys, bool saveHistory = true);

    // Records, hears `text` and waits `wait` seconds for the paste to go out.
    void dictate(const QString& text, double wait = DictationCoordinator::kPasteDelaySeconds);
    // Lets `seconds` pass on the coordinator's clock: a paste still due goes out.
    void wait(double seconds);
    ToastCenter& toasts() { return m_toasts; }
    const QStringList& indicatorCalls() const { return m_indicator.calls; }

private:
    QTemporaryDir m_home;
    ManualScheduler m_scheduler;
    FakeEngine m_engine;
    FakeCorrection m_correction;
    FakeIndicator m_indicator;
    ToastCenter m_toasts{m_scheduler};
    DictationStore m_store;
    DictationCoordinator m_coordinator;
};
