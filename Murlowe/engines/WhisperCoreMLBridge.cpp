#include "Murlowe/engines/WhisperCoreMLBridge.h"

#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/SingleFlightLoad.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"
#include "Murlowe/platform/SystemLog.h"

#include <QElapsedTimer>
#include <QtConcurrent>

namespace {

QString chipName(Chip chip)
{
    return chip == Chip::AppleSilicon ? QStringLiteral("appleSilicon") : QStringLiteral("intel");
}

} // namespace

class WhisperCoreMLBridge::Core {
public:
    Core(ModelDownloader& modelDownloader, std::unique_ptr<AudioProcessor> processor, Options options)
        : downloader(modelDownloader), limits(options.limits),
          capture(std::move(processor), std::move(options.capture))
    {
    }
    ~Core() { WhisperRunner::release(pipeline.take()); }

    whisper_context* ensureLoaded()
    {
        return pipeline.get([this] { return loadModel(); });
    }

    whisper_context* loadModel()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        SystemLog::write(QStringLiteral("Murlowe warmUp: start (lang=%1, chip=%2)")
                             .arg(rawValue(Whisper::language()), chipName(ChipDetector::detect())));
        try {
            downloader.ensureModel([](double) {}).waitForFinished();
            whisper_context* loaded = WhisperRunner::load(downloader.locations().multilingualModelFile());
            if (!loaded)
                throwFailure(WhisperCppBridgeError::loadFailed());
            SystemLog::write(QStringLiteral("Murlowe warmUp: success in %1 ms").arg(elapsed.elapsed()));
            return loaded;
        } catch (const Failure& failure) {
            SystemLog::write(QStringLiteral("Murlowe warmUp: FAILED after %1 ms — %2")
                                 .arg(elapsed.elapsed())
                                 .arg(failure.localizedDescription()));
            throw;
        }
    }

    QString stopAndTranscribe()
    {
        const std::optional<std::vector<float>> samples = capture.stop();
        if (!samples || samples->empty())
            return {};
        const std::vector<float> trimmed = trimSilentTail(*samples);
        if (trimmed.empty())
            return {};
        whisper_context* loaded = ensureLoaded();
        // The language is read at every stop: auto lets the model detect it, ru and en force it.
        const WhisperRunner::Result result =
            WhisperRunner::transcribe(loaded, trimmed, Whisper::language(), limits);
        if (result.status != 0)
            throwFailure(WhisperCppBridgeError::inferenceFailed(result.status));
        QStringList texts;
        for (const QString& segment : result.segments)
            texts.append(segment.trimmed());
        return stripTailHallucinations(texts.join(u' ')).trimmed();
    }

    ModelDownloader& downloader;
    const WhisperRunner::DecodeLimits limits;
    EngineCapture capture;
    SingleFlightLoad<whisper_context*> pipeline;
};

WhisperCoreMLBridge::WhisperCoreMLBridge(ModelDownloader& downloader,
                                         std::unique_ptr<AudioProcessor> processor)
    : WhisperCoreMLBridge(downloader, std::move(processor), Options())
{
}

WhisperCoreMLBridge::WhisperCoreMLBridge(ModelDownloader& downloader,
                                         std::unique_ptr<AudioProcessor> processor, Options options)
    : m_core(std::make_shared<Core>(downloader, std::move(processor), std::move(options)))
{
}

WhisperCoreMLBridge::~WhisperCoreMLBridge() = default;

QFuture<void> WhisperCoreMLBridge::warmUp()
{
    return QtConcurrent::run(EngineExecutor::pool(), [core = m_core] { core->ensureLoaded(); });
}

QFuture<void> WhisperCoreMLBridge::startRecording()
{
    return QtConcurrent::run(EngineExecutor::pool(),
                             [core = m_core] { core->capture.start([core] { core->ensureLoaded(); }); });
}

QFuture<QString> WhisperCoreMLBridge::stopAndTranscribe()
{
    return QtConcurrent::run(EngineExecutor::pool(), [core = m_core] { return core->stopAndTranscribe(); });
}

void WhisperCoreMLBridge::shutdown()
{
    m_core->capture.shutdown();
}
