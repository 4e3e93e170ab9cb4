/*
 * Turns recorded samples into text with a model file that must already be on disk. The Core keeps
 * one context, loaded under a lock by whichever of load() or transcribe() comes first, and reuses
 * it until the Core is destroyed. The outer class keeps its own copy of the locations, so it can
 * report a missing file without touching the Core or loading anything.
 */
#include "Murlowe/engines/WhisperCppBridge.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/engines/TranscriptFilters.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"
#include "Murlowe/platform/SystemLog.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <mutex>

class WhisperCppBridge::Core final : public CapturingEngine::Core {
public:
    Core(ModelLocations modelLocations, std::unique_ptr<AudioProcessor> processor, Options options)
        : CapturingEngine::Core(std::move(processor), std::move(options.capture)),
          locations(std::move(modelLocations)), limits(options.limits)
    {
    }
    // The context is still null when no load succeeded, and release() accepts that.
    ~Core() override { WhisperRunner::release(context); }

    void load() override { ensureLoaded(); }

    // Blocks every other caller for the whole load, which then finds the context loaded.
    whisper_context* ensureLoaded()
    {
        // The check and the load share one lock; without it two first callers could each load the
        // model and one context would be leaked.
        std::lock_guard lock(loadLock);
        if (context)
            return context;
        const QString path = locations.whisperCppFile();
        if (!QFileInfo::exists(path))
            throwFailure(WhisperCppBridgeError::modelMissing());
        QElapsedTimer elapsed;
        elapsed.start();
        whisper_context* loaded = WhisperRunner::load(path);
        if (!loaded) {
            SystemLog::error(QStringLiteral("Murlowe whisper.cpp: не удалось загрузить модель ") + path);
            // Throws before context is set, so a failed load is not remembered and the next call
            // tries the file again.
            throwFailure(WhisperCppBridgeError::loadFailed());
        }
        context = loaded;
        SystemLog::write(
            QStringLiteral("Murlowe whisper.cpp: модель загружена за %1 ms").arg(elapsed.elapsed()));
        return context;
    }

    QString transcribe(const std::vector<float>& samples) override
    {
        const std::vector<float> trimmed = TranscriptFilters::trimSilentTail(samples);
        // An empty result returns before the model is needed, so a silent recording succeeds even
        // when the file is missing.
        if (trimmed.empty())
            return {};
        whisper_context* loaded = ensureLoaded();
        const WhisperRunner::Result result =
            WhisperRunner::transcribe(loaded, trimmed, Whisper::language(), limits);
        if (result.status != 0)
            throwFailure(WhisperCppBridgeError::inferenceFailed(result.status));
        // Joined without a separator because whisper.cpp segments normally carry their own leading
        // space: " Hello" and " world" give " Hello world", and the final trim drops the first
        // space.
        return TranscriptFilters::stripTailHallucinations(result.segments.join(QString())).trimmed();
    }

    const ModelLocations locations;
    const WhisperRunner::DecodeLimits limits;
    std::mutex loadLock;
    whisper_context* context = nullptr;
};

WhisperCppBridge::WhisperCppBridge(ModelLocations locations, std::unique_ptr<AudioProcessor> processor)
    : WhisperCppBridge(std::move(locations), std::move(processor), Options())
{
}

// The base is initialised before m_locations, so the Core must get a copy here; moving at that
// point would leave m_locations with an emptied value.
WhisperCppBridge::WhisperCppBridge(ModelLocations locations, std::unique_ptr<AudioProcessor> processor,
                                   Options options)
    : CapturingEngine(std::make_shared<Core>(locations, std::move(processor), std::move(options))),
      m_locations(std::move(locations))
{
}

WhisperCppBridge::~WhisperCppBridge() = default;

// Makes the same existence test as ensureLoaded(). A file that exists but cannot be loaded passes
// here and fails later with loadFailed().
std::optional<QString> WhisperCppBridge::missingModel() const
{
    if (QFileInfo::exists(m_locations.whisperCppFile()))
        return std::nullopt;
    return WhisperCppBridgeError::modelMissing().localizedDescription();
}

// The static queries ask for the current locations, whereas an engine object keeps those it was
// built with.
QString WhisperCppBridge::modelURL()
{
    return ModelLocations::current().whisperCppFile();
}

bool WhisperCppBridge::isInstalled()
{
    return ModelLocations::current().isWhisperCppInstalled();
}
