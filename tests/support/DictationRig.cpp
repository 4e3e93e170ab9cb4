/*
 * Joins a DictationCoordinator to fakes and a manual clock, so that one call to dictate() runs a
 * whole dictation on the calling thread.
 */
#include "tests/support/DictationRig.h"

// The services point into the rig, whose coordinator is declared last and so goes first; `keys`
// must outlive the rig.
DictationRig::DictationRig(Clipboard& clipboard, KeyInjector& keys, bool saveHistory)
    : m_store(m_home.filePath(QStringLiteral("history.json"))),
      m_coordinator(DictationCoordinator::Services{
          .bridge = [this]() -> WhisperBridgeProtocol& { return m_engine; },
          .correction = m_correction,
          .indicator = m_indicator,
          .toasts = m_toasts,
          .store = m_store,
          .clipboard = clipboard,
          .keys = keys,
          .scheduler = m_scheduler,
          .report = [](const QString&, const QString&, const std::optional<QString>&) {},
          .microphonePermission = [] { return PermissionState::granted; },
          .accessibilityPermission = [&keys] { return keys.reading(); },
          .playStartSound = [] {},
          .playStopSound = [] {},
          .preferences = {[] { return false; }, [] { return false; }, [] { return false; },
                          [saveHistory] { return saveHistory; }},
      })
{
}

void DictationRig::dictate(const QString& text, double wait)
{
    // Each finish call supplies the outcome of the coordinator's step before it, so the order of
    // these four must stay.
    m_coordinator.startRecording(true);
    m_engine.finishStart();
    m_coordinator.stopAndTranscribe();
    m_engine.finishStop(text);
    this->wait(wait);
}

void DictationRig::wait(double seconds)
{
    m_scheduler.advance(seconds);
}
