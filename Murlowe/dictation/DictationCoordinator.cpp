#include "Murlowe/dictation/DictationCoordinator.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/RecordingIndicator.h"
#include "Murlowe/dictation/SentencePunctuation.h"
#include "Murlowe/dictation/TranscriptCorrection.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/SystemLog.h"

#include <QPointer>
#include <memory>

namespace {

// The failure a finished future carries: its description, or absent when it ended well or was
// a start cancelled by a stop (nothing went wrong then).
template <typename T> std::optional<QString> failureOf(QFuture<T>& future)
{
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            future.result();
        return std::nullopt;
    } catch (const FailureOf<AudioCaptureError>& failure) {
        if (failure.error().value() == AudioCaptureError::Case::cancelled)
            return std::nullopt;
        return failure.localizedDescription();
    } catch (...) {
        return failureText(std::current_exception());
    }
}

// Whether a finished future failed with `value` of its error kind.
template <typename Error, typename T> bool failedWith(QFuture<T>& future, typename Error::Case value)
{
    try {
        future.waitForFinished();
        return false;
    } catch (const FailureOf<Error>& failure) {
        return failure.error().value() == value;
    } catch (...) {
        return false;
    }
}

// What keeps the selection `chord` pastes from holding `text` as its keys go; none once it holds it. A
// clipboard manager's copy of it serves as well as our own. The text is set again where the selection
// holds nothing, or another dictation's text (a later one whose keys wait behind these); never over
// another program's.
std::optional<PasteOutcome> keptFromText(Clipboard& clipboard, PasteChord chord, const QString& text,
                                         PasteOutcome clipboardTaken)
{
    const bool primary = PasteChords::pastesPrimary(chord);
    const PasteOutcome taken = primary ? PasteOutcome::selectionTaken : clipboardTaken;
    switch (clipboard.held(primary ? Clipboard::Selection::primary : Clipboard::Selection::clipboard, text)) {
    case Clipboard::Held::theText:
        return std::nullopt;
    case Clipboard::Held::otherText:
        return taken;
    case Clipboard::Held::ourOtherText:
    case Clipboard::Held::nothing:
        break;
    }
    const bool set = primary ? clipboard.setSelectionText(text) : clipboard.setText(text);
    return set ? std::nullopt : std::optional(taken);
}

} // namespace

DictationCoordinator::DictationCoordinator(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

DictationCoordinator::~DictationCoordinator() = default;

void DictationCoordinator::setState(State state)
{
    if (state != State::idle) {
        m_settled = false;
        m_settling.cancel();
    } else if (m_state != State::idle) {
        m_settling = m_services.scheduler.schedule(kSettleSeconds, [this] {
            m_settled = true;
            emit settled();
        });
    }
    m_state = state;
    emit stateChanged(state);
}

bool DictationCoordinator::isSettled() const
{
    return m_state == State::idle && m_settled;
}

void DictationCoordinator::startRecording(bool isSignedIn)
{
    if (!isSignedIn) {
        m_services.indicator.flashNotSignedIn(RecordingIndicator::kNotSignedInSeconds);
        return;
    }
    if (m_state != State::idle)
        return;
    if (m_services.microphonePermission() == PermissionState::denied) {
        setState(State::micBlocked);
        m_services.indicator.show(DictationState::MicBlocked);
        m_services.report(QStringLiteral("startRecording"), QStringLiteral("mic_denied"), std::nullopt);
        return;
    }
    // An engine without its model would record speech only to lose it at the release.
    if (const std::optional<QString> missing = m_services.bridge().missingModel()) {
        m_services.indicator.flashModelMissing(RecordingIndicator::kModelMissingSeconds);
        m_services.toasts.showError(*missing);
        return;
    }
    setState(State::recording);
    m_recordingStartedAt = m_services.now();
    if (m_services.preferences.playSound())
        m_services.playStartSound();
    m_services.indicator.show(DictationState::Recording);

    const quint64 dictation = ++m_dictation;
    m_engine = &m_services.bridge();
    guarded(this, m_engine->startRecording()).then([this, dictation](QFuture<void> started) {
        // The engine learnt at its start that the microphone is denied: here the grant is known only
        // once a capture has been tried, off the main thread.
        if (failedWith<WhisperCoreMLBridgeError>(started, WhisperCoreMLBridgeError::Case::microphoneDenied))
            blockMicrophone(dictation);
        else if (const std::optional<QString> failure = failureOf(started))
            startFailed(dictation, *failure,
                        failedWith<AudioCaptureError>(started, AudioCaptureError::Case::deviceBusy)
                            ? StartFailure::microphoneBusy
                            : StartFailure::other);
    });
}

void DictationCoordinator::blockMicrophone(quint64 dictation)
{
    m_services.report(QStringLiteral("startRecording"), QStringLiteral("mic_denied"), std::nullopt);
    if (dictation != m_dictation || m_state != State::recording)
        return;
    m_recordingStartedAt.reset();
    m_engine = nullptr;
    setState(State::micBlocked);
    m_services.indicator.show(DictationState::MicBlocked);
}

void DictationCoordinator::startFailed(quint64 dictation, const QString& description, StartFailure kind)
{
    m_services.report(QStringLiteral("startRecording"), QStringLiteral("start_failed"), description);
    // A newer dictation, or this one already stopped, is left alone: its own outcome ends it.
    if (dictation != m_dictation || m_state != State::recording)
        return;
    setState(State::idle);
    m_recordingStartedAt.reset();
    m_engine = nullptr;
    if (kind == StartFailure::microphoneBusy)
        m_services.indicator.flashMicBusy(RecordingIndicator::kMicBusySeconds);
    else
        m_services.indicator.flashMicBlocked(RecordingIndicator::kMicBlockedSeconds);
}

void DictationCoordinator::toggleRecording(bool isSignedIn)
{
    switch (m_state) {
    case State::idle:
        startRecording(isSignedIn);
        break;
    case State::micBlocked:
        setState(State::idle);
        startRecording(isSignedIn);
        break;
    case State::recording:
        stopAndTranscribe();
        break;
    case State::transcribing:
        break;
    }
}

void DictationCoordinator::stopAndTranscribe()
{
    if (m_state == State::micBlocked) {
        setState(State::idle);
        m_services.indicator.hide();
        return;
    }
    if (m_state != State::recording)
        return;
    m_lastRecordingDuration =
        m_recordingStartedAt ? double(m_recordingStartedAt->msecsTo(m_services.now())) / 1000.0 : 0.0;
    m_recordingStartedAt.reset();
    setState(State::transcribing);
    if (m_services.preferences.playSound())
        m_services.playStopSound();
    m_services.indicator.show(DictationState::Transcribing);

    // The engine that started this capture stops it, even if the language changed meanwhile.
    WhisperBridgeProtocol& engine = m_engine ? *m_engine : m_services.bridge();
    const quint64 dictation = m_dictation;
    guarded(this, engine.stopAndTranscribe()).then([this, dictation](QFuture<QString> transcribed) {
        if (dictation != m_dictation)
            return;
        // The stop came while the engine's microphone was still starting.
        if (failedWith<AudioCaptureError>(transcribed, AudioCaptureError::Case::nothingRecorded)) {
            finishIdle();
            m_services.toasts.showError(L(QStringLiteral("dictation.capture.nothing_recorded")));
            return;
        }
        if (const std::optional<QString> failure = failureOf(transcribed)) {
            m_services.report(QStringLiteral("stopAndTranscribe"), QStringLiteral("transcribe_failed"),
                              *failure);
            fail(*failure);
            return;
        }
        finish(dictation, transcribed.isResultReadyAt(0) ? transcribed.result() : QString());
    });
}

void DictationCoordinator::finish(quint64 dictation, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        finishIdle();
        return;
    }
    if (WhisperBridgeProtocol::isDegenerateOutput(text)) {
        // Dictated text stays out of the system log; its length is enough to see what happened.
        SystemLog::warning(
            QStringLiteral("Murlowe: вырожденный выхлоп отброшен (%1 символов)").arg(text.size()));
        finishIdle();
        return;
    }
    const QString corrected = m_services.correction.correctWithGlossary(text);
    if (m_services.correction.isCleanUpActive() && m_services.preferences.smartPostProcessing()) {
        const double duration = m_lastRecordingDuration;
        guarded(this, m_services.correction.cleanUp(corrected, m_services.cleanUpTimeoutSeconds))
            .then([this, dictation, corrected, duration](QFuture<QString> cleaned) {
                if (dictation != m_dictation)
                    return;
                const bool ok = !failureOf(cleaned) && cleaned.isResultReadyAt(0);
                deliver(ok ? cleaned.result() : corrected, duration);
            });
        return;
    }
    deliver(corrected, m_lastRecordingDuration);
}

QString DictationCoordinator::noticeText(const QString& text)
{
    const QString head = TextUnits::left(text, kNoticeLength);
    return head.size() == text.size() ? text : head + QStringLiteral("…");
}

void DictationCoordinator::deliver(const QString& text, double durationSeconds)
{
    const QString final = SentencePunctuation::trimmingTrailingPeriodIfSingleSentence(
        text, m_services.preferences.trimTrailingPeriod());
    // A lone "." trims to nothing: there is nothing to paste, record or show.
    if (final.trimmed().isEmpty()) {
        finishIdle();
        return;
    }
    const bool onClipboard = m_services.clipboard.setText(final);
    const bool saved = m_services.preferences.saveHistory();
    const PasteOutcome taken = saved ? PasteOutcome::clipboardTaken : PasteOutcome::clipboardTakenUnsaved;
    const PermissionReading access = m_services.accessibilityPermission();
    if (access.state == PermissionState::granted) {
        // A window that pastes PRIMARY has it set with the clipboard, so that a program taking it in
        // the pause before the keys is seen as the clipboard's taker is.
        const bool selectionSet = PasteChords::pastesPrimary(m_services.keys.focusedWindowPasteChord());
        if (selectionSet)
            m_services.clipboard.setSelectionText(final);
        m_pendingPaste =
            m_services.scheduler.schedule(kPasteDelaySeconds, [this, final, taken, selectionSet] {
                // Keys that would paste what another program put on the clipboard are not sent; the
                // clipboard is set once more first, as a manager may have taken it only for a moment. A
                // manager that took it over with the dictation's text is left to hold it: setting it again
                // would only be refused where the manager's claim is later than the last time Qt knows.
                if (m_services.clipboard.held(Clipboard::Selection::clipboard, final) !=
                        Clipboard::Held::theText &&
                    !m_services.clipboard.setText(final)) {
                    tellPaste(taken, final);
                    return;
                }
                // Asked at the last moment: the chord belongs to the window the keys will reach.
                const PasteChord chord = m_services.keys.focusedWindowPasteChord();
                // Nor keys that would paste another program's PRIMARY. One that took it from us wants it:
                // it is set again only for a window that came to the front since.
                if (PasteChords::pastesPrimary(chord) &&
                    !(selectionSet ? m_services.clipboard.holdsSelectionText()
                                   : m_services.clipboard.setSelectionText(final))) {
                    tellPaste(PasteOutcome::selectionTaken, final);
                    return;
                }
                // The keys may go out a good while later (the keyboard's filters, a portal's queue, the
                // chord of an earlier dictation): before each of them the selection they paste must hold
                // this dictation's text, and not what the user copied meanwhile.
                const auto withheld = std::make_shared<std::optional<PasteOutcome>>();
                const auto mayGo = [self = QPointer(this), chord, final, taken, withheld] {
                    if (!self)
                        return false;
                    *withheld = keptFromText(self->m_services.clipboard, chord, final, taken);
                    return !withheld->has_value();
                };
                const auto told = [self = QPointer(this), final, withheld](bool answered) {
                    // Through a desktop's portal the answers come later; a failed key ends its session.
                    if (!self)
                        return;
                    if (answered)
                        self->tellPaste(PasteOutcome::pasted, final);
                    else
                        self->tellPaste(withheld->has_value() ? **withheld : self->pasteMissing(), final);
                };
                const bool sent = m_services.keys.pastePressed(chord, told, mayGo);
                if (!sent)
                    tellPaste(pasteMissing(), final);
            });
    }
    // The history file is rewritten last, inside the pause before the paste: it is the slowest
    // step of delivery and nothing before it depends on it.
    if (saved)
        m_services.store.record(final, durationSeconds);
    finishIdle();
    if (access.state != PermissionState::granted)
        tellPaste(onClipboard || m_services.clipboard.setText(final) ? PasteOutcomes::missing(access.issue)
                                                                     : taken,
                  final);
}

// The desktop may have ended its session since the paste was scheduled: the reading now says why.
PasteOutcome DictationCoordinator::pasteMissing()
{
    return PasteOutcomes::missing(m_services.accessibilityPermission().issue);
}

// Told once the outcome is known, so a paste that did not happen never shows as one.
void DictationCoordinator::tellPaste(PasteOutcome outcome, const QString& text)
{
    if (outcome == PasteOutcome::pasted) {
        m_services.toasts.showSuccess(noticeText(text));
        return;
    }
    // A dictation begun in the meantime keeps the indicator.
    if (m_state == State::idle)
        m_services.indicator.flashOnClipboard(outcome, RecordingIndicator::kOnClipboardSeconds);
    const QString message = L(PasteOutcomes::noticeKey(outcome));
    if (PasteOutcomes::offersConsent(outcome))
        m_services.toasts.showWithAction(
            Toast::Kind::Info, message, L(QStringLiteral("dictation.paste.allow")), [this] { askConsent(); },
            kPasteNoticeSeconds);
    else
        m_services.toasts.showInfo(message, kPasteNoticeSeconds);
}

void DictationCoordinator::askConsent()
{
    // The desktop may answer after its dialog has been open a long while.
    m_services.keys.requestAccess([self = QPointer(this)](bool granted) {
        if (self)
            self->consentAnswered(granted);
    });
}

void DictationCoordinator::consentAnswered(bool granted)
{
    if (granted) {
        m_services.toasts.showSuccess(L(QStringLiteral("dictation.paste.allowed")), kPasteNoticeSeconds);
        return;
    }
    const PasteOutcome outcome = PasteOutcomes::missing(m_services.accessibilityPermission().issue);
    if (outcome == PasteOutcome::consentRefused || outcome == PasteOutcome::noWayToPaste)
        m_services.toasts.showInfo(L(PasteOutcomes::noticeKey(outcome)), kPasteNoticeSeconds);
    else
        // Nothing was asked: the desktop's dialog never came.
        m_services.toasts.showError(L(QStringLiteral("dictation.paste.consent_failed")), kPasteNoticeSeconds);
}

void DictationCoordinator::finishIdle()
{
    m_engine = nullptr;
    setState(State::idle);
    m_services.indicator.hide();
}

void DictationCoordinator::fail(const QString& message)
{
    finishIdle();
    m_services.toasts.showError(message);
}

void DictationCoordinator::cancel()
{
    if (m_state == State::idle)
        return;
    WhisperBridgeProtocol& engine = m_engine ? *m_engine : m_services.bridge();
    engine.shutdown();
    ++m_dictation;
    m_engine = nullptr;
    setState(State::idle);
    m_services.indicator.hide();
}
