/*
 * Turns recorded samples into text with the multilingual model, installing and loading that model
 * when it is first needed. Both the warm-up and a transcription go through ensureLoaded(), so
 * whichever comes first pays for the install and the other shares its result. A transcription then
 * trims the silent tail, decodes, and filters the joined text. Failures leave as exceptions.
 */
#include "Murlowe/engines/WhisperCoreMLBridge.h"

#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/engines/SingleFlightLoad.h"
#include "Murlowe/engines/TranscriptFilters.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"
#include "Murlowe/platform/SystemLog.h"

#include <QElapsedTimer>

namespace {

QString chipName(Chip chip)
{
    return chip == Chip::AppleSilicon ? QStringLiteral("appleSilicon") : QStringLiteral("intel");
}

} // namespace

class WhisperCoreMLBridge::Core final : public CapturingEngine::Core {
public:
    // Moving options.capture into the base empties only that member, so options.limits can still
    // be read afterwards.
    Core(ModelDownloader& modelDownloader, std::unique_ptr<AudioProcessor> processor, Options options)
        : CapturingEngine::Core(std::move(processor), std::move(options.capture)),
          downloader(modelDownloader), limits(options.limits)
    {
    }
    // The Core owns the loaded context: take() gets it out of the holder and release() frees it,
    // ignoring null.
    ~Core() override { WhisperRunner::release(pipeline.take()); }

    void load() override { ensureLoaded(); }

    whisper_context* ensureLoaded()
    {
        return pipeline.get([this] { return loadModel(); });
    }

    // Runs inside pipeline.get(). Its log lines say warmUp even when a transcription triggered the
    // load, and the logged time covers the install as well as reading the model.
    whisper_context* loadModel()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        SystemLog::write(QStringLiteral("Murlowe warmUp: start (lang=%1, chip=%2)")
                             .arg(rawValue(Whisper::language()), chipName(ChipDetector::detect())));
        try {
            // Blocks this thread until the model is in place. waitForFinished() rethrows an
            // exception stored in the future, so a failed install never reaches the load below.
            downloader.ensureModel([](double) {}).waitForFinished();
            whisper_context* loaded = WhisperRunner::load(downloader.locations().multilingualModelFile());
            if (!loaded)
                throwFailure(WhisperCppBridgeError::loadFailed());
            SystemLog::write(QStringLiteral("Murlowe warmUp: success in %1 ms").arg(elapsed.elapsed()));
            return loaded;
        } catch (const Failure& failure) {
            SystemLog::error(QStringLiteral("Murlowe warmUp: FAILED after %1 ms — %2")
                                 .arg(elapsed.elapsed())
                                 .arg(failure.localizedDescription()));
            // The handler only logs; the failure must travel on, or the callers would get no
            // context and no reason.
            throw;
        }
    }

    QString transcribe(const std::vector<float>& samples) override
    {
        const std::vector<float> trimmed = TranscriptFilters::trimSilentTail(samples);
        // Checked before ensureLoaded(), so a recording with nothing left after trimming does not
        // start an install or a load.
        if (trimmed.empty())
            return {};
        whisper_context* loaded = ensureLoaded();
        // The language is read at every stop: auto lets the model detect it, ru and en force it.
        const WhisperRunner::Result result =
            WhisperRunner::transcribe(loaded, trimmed, Whisper::language(), limits);
        if (result.status != 0)
            throwFailure(WhisperCppBridgeError::inferenceFailed(result.status));
        // Segments are trimmed before being joined with a space: " Hello." and " World." become
        // "Hello. World." with a single space between them.
        QStringList texts;
        for (const QString& segment : result.segments)
            texts.append(segment.trimmed());
        return TranscriptFilters::stripTailHallucinations(texts.join(u' ')).trimmed();
    }

    ModelDownloader& downloader;
    const WhisperRunner::DecodeLimits limits;
    SingleFlightLoad<whisper_context*> pipeline;
};

WhisperCoreMLBridge::WhisperCoreMLBridge(ModelDownloader& downloader,
                                         std::unique_ptr<AudioProcessor> processor)
    : WhisperCoreMLBridge(downloader, std::move(processor), Options())
{
}

WhisperCoreMLBridge::WhisperCoreMLBridge(ModelDownloader& downloader,
                                         std::unique_ptr<AudioProcessor> processor, Options options)
    : CapturingEngine(std::make_shared<Core>(downloader, std::move(processor), std::move(options)))
{
}

WhisperCoreMLBridge::~WhisperCoreMLBridge() = default;
