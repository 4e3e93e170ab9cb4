/*
 * Runs the preparation step as a chain of asynchronous stages: runBootstrap() waits briefly,
 * install() fetches the model, warmUp() loads the engine, and finish() schedules continueOnce().
 * Errors leave the chain through fail(). From the download on, the handlers compare the run number
 * they carry with m_run and return when a newer run has begun, so late answers change nothing. The
 * changed() signal tells listeners to read the state again.
 */
#include "Murlowe/onboarding_model/BootstrapFlowModel.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/MainThreadProgress.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"
#include "Murlowe/platform/SystemLog.h"

#include <algorithm>
#include <cmath>

namespace {

QString failureText(const QException& failure)
{
    // A Failure brings its own localized text; for other exceptions what() is taken as UTF-8.
    if (const auto* known = dynamic_cast<const Failure*>(&failure))
        return known->localizedDescription();
    return QString::fromUtf8(failure.what());
}

} // namespace

BootstrapFlowModel::BootstrapFlowModel(Services services, std::function<void()> onContinue, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_onContinue(std::move(onContinue))
{
}

BootstrapFlowModel::~BootstrapFlowModel() = default;

int BootstrapFlowModel::percentFor(double fraction)
{
    // 0.005 is raised to 0.02 and gives 2, while 0.125 gives 12.5 and rounds to 13. There is no
    // upper limit, so a fraction above 1 would show more than 100.
    return int(std::lround(std::max(0.02, fraction) * 100.0));
}

QString BootstrapFlowModel::statusText() const
{
    if (m_statusKey.isEmpty())
        return {};
    if (m_statusKey == QLatin1String("bootstrap.stage.downloading"))
        return L(m_statusKey, m_statusPercent);
    return L(m_statusKey);
}

void BootstrapFlowModel::start()
{
    // The flag is never reset, so later runs come from retry(), which goes past this test.
    if (!m_started) {
        m_started = true;
        runBootstrap();
    }
}

void BootstrapFlowModel::retry()
{
    m_error.reset();
    emit changed();
    runBootstrap();
}

void BootstrapFlowModel::runBootstrap()
{
    // Raising the number first makes whatever an earlier run still has under way stale. The
    // lambdas capture their own copy of it to compare later.
    const quint64 run = ++m_run;
    m_chip = m_services.detectChip();
    m_stepIndex = 0;
    m_progress = 0;
    m_isDone = false;
    // After a failed load this takes back the permission to go on: mayContinue() is false again
    // until the new run ends.
    m_loadFailed = false;
    m_isPreparing = false;
    m_statusKey.clear();
    m_error.reset();
    m_almost.cancel();
    emit changed();
    m_wait = m_services.scheduler.schedule(kDetectSeconds, [this, run] { install(run); });
}

void BootstrapFlowModel::install(quint64 run)
{
    // The bar starts at the same 0.02 that report() uses as its floor, so a first report near zero
    // does not move it backwards.
    advance(1, 0.02);
    // Reports arrive on the downloader's threads, and are dropped if the model or run is gone.
    const ModelDownloader::Progress progress =
        progressOnMainThread(this, [this, run](double fraction) { report(run, fraction); });
    // Every processor takes the whisper.cpp road; the badge only names the processor. A step shown
    // again while its download runs (the user went back and returned) follows that download's bar.
    guarded(this, m_services.downloader.ensure(ModelDownloader::Model::whisperCpp, progress,
                                               ModelDownloader::Joining::withProgress))
        .then([this, run] { warmUp(run); })
        .onFailed(
            [this, run](const QException& failure) { fail(run, Stage::installing, failureText(failure)); });
}

void BootstrapFlowModel::report(quint64 run, double fraction)
{
    // A report can arrive after its download has ended. Without these tests it would put a
    // percentage back over the preparing, done or error state.
    if (run != m_run || m_isPreparing || m_isDone || m_error)
        return;
    m_progress = std::max(0.02, fraction);
    m_statusKey = QStringLiteral("bootstrap.stage.downloading");
    m_statusPercent = percentFor(fraction);
    emit changed();
}

void BootstrapFlowModel::warmUp(quint64 run)
{
    if (run != m_run)
        return;
    m_isPreparing = true;
    m_statusKey = QStringLiteral("bootstrap.stage.preparing");
    emit changed();
    // When loading takes longer than 3.5 seconds the text changes to show that it is still going
    // on. The tests inside keep a late call from overwriting another state or run.
    m_almost = m_services.scheduler.schedule(kAlmostSeconds, [this, run] {
        if (run == m_run && m_isPreparing && !m_isDone) {
            m_statusKey = QStringLiteral("bootstrap.stage.almost");
            emit changed();
        }
    });
    guarded(this, m_services.bridge().warmUp())
        .then([this, run] { finish(run); })
        .onFailed([this, run](const QException& failure) { warmUpFailed(run, failure); });
}

void BootstrapFlowModel::warmUpFailed(quint64 run, const QException& failure)
{
    if (run != m_run)
        return;
    const QString description = failureText(failure);
    SystemLog::error(QStringLiteral("Murlowe warmUp(onboarding): ") + description);
    // A file that does not load is discarded only when it is not the pinned model, so that the
    // retry fetches the real one; the checked model (gigabytes) stays for the next try.
    const auto* engine = dynamic_cast<const FailureOf<WhisperCppBridgeError>*>(&failure);
    // Only loadFailed casts doubt on the file itself. Other failures leave it untouched and are
    // reported as a failed load, so the user may still go on.
    if (!engine || engine->error().value() != WhisperCppBridgeError::Case::loadFailed) {
        fail(run, Stage::loading, description);
        return;
    }
    guarded(this, m_services.downloader.removeIfNotPinnedFile(ModelDownloader::Model::whisperCpp))
        .then([this, run, description](QFuture<bool> removed) {
            // The continuation takes the future itself, so it also runs when the removal failed.
            // result() would then throw, hence the test first; a failed removal counts as not
            // discarded.
            const bool discarded = removed.isResultReadyAt(0) && removed.result();
            // With the file gone there is no model to go on with, so the error becomes one of
            // installation and mayContinue() stays false.
            fail(run, discarded ? Stage::installing : Stage::loading, description);
        });
}

void BootstrapFlowModel::fail(quint64 run, Stage stage, const QString& description)
{
    if (run != m_run)
        return;
    m_almost.cancel();
    m_isPreparing = false;
    m_loadFailed = stage == Stage::loading;
    // Nothing is under way any more: a percentage left above the error would say otherwise.
    m_statusKey.clear();
    m_errorTitleKey = m_loadFailed ? QStringLiteral("bootstrap.error.warmup_title")
                                   : QStringLiteral("bootstrap.error.title");
    m_error = description;
    emit changed();
}

void BootstrapFlowModel::finish(quint64 run)
{
    if (run != m_run)
        return;
    m_almost.cancel();
    m_isPreparing = false;
    m_progress = 1;
    m_isDone = true;
    m_statusKey = QStringLiteral("bootstrap.stage.done");
    emit changed();
    // The done state stays in view for 0.7 seconds before the flow moves on, unless the user goes
    // on sooner.
    m_wait = m_services.scheduler.schedule(kContinueSeconds, [this] { continueOnce(); });
}

void BootstrapFlowModel::continueOnce()
{
    // Both the timer and the user can get here, and whichever comes first wins. A retry does not
    // reset m_continued.
    if (m_continued || !mayContinue())
        return;
    // Set before the callback, so that a call coming back in from it returns at the test above.
    m_continued = true;
    m_wait.cancel();
    m_onContinue();
}

void BootstrapFlowModel::advance(int index, double progress)
{
    m_stepIndex = index;
    m_progress = progress;
    emit changed();
}
