/*
 * Turns blocking capture and model work into futures on the engines' pool, while shutdown runs
 * directly on the calling thread. The tasks hold the core rather than the engine.
 */
#include "Murlowe/engines/CapturingEngine.h"

#include "Murlowe/engines/EngineExecutor.h"

#include <QtConcurrent>

CapturingEngine::Core::Core(std::unique_ptr<AudioProcessor> processor, EngineCapture::Services services)
    : capture(std::move(processor), std::move(services))
{
}

CapturingEngine::CapturingEngine(std::shared_ptr<Core> core) : m_core(std::move(core)) {}

QFuture<void> CapturingEngine::warmUp()
{
    return QtConcurrent::run(EngineExecutor::pool(), [core = m_core] { core->load(); });
}

QFuture<void> CapturingEngine::startRecording()
{
    const std::uint64_t ticket = m_core->capture.requestStart();
    return QtConcurrent::run(EngineExecutor::pool(), [core = m_core, ticket] {
        core->capture.start(ticket, [core] { core->load(); });
    });
}

QFuture<QString> CapturingEngine::stopAndTranscribe()
{
    return QtConcurrent::run(EngineExecutor::pool(), [core = m_core]() -> QString {
        const std::optional<std::vector<float>> samples = core->capture.stop();
        // Nothing recorded and an empty recording both give an empty text, without a decode.
        if (!samples || samples->empty())
            return {};
        // The preload runs as a task of its own with its failures dropped, so the model may not be
        // loaded yet here.
        return core->transcribe(*samples);
    });
}

void CapturingEngine::shutdown()
{
    m_core->capture.shutdown();
    m_core->release();
}
