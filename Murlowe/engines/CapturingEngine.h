#pragma once

#include "Murlowe/dictation/WhisperBridgeProtocol.h"
#include "Murlowe/engines/EngineCapture.h"

#include <memory>
#include <vector>

// The four operations every engine offers, written once: each runs on the engines' pool and keeps
// the engine's core alive until it ends, also past the engine itself; capture goes through
// EngineCapture. An engine brings its core: how its model loads and how samples become text.
class CapturingEngine : public WhisperBridgeProtocol {
public:
    class Core {
    public:
        Core(std::unique_ptr<AudioProcessor> processor, EngineCapture::Services services);
        virtual ~Core() = default;

        // Loads the model unless it is loaded. Blocking, on a pool thread.
        virtual void load() = 0;
        // The text of one recording's samples (never none). Blocking, on a pool thread.
        virtual QString transcribe(const std::vector<float>& samples) = 0;
        // Lets go of what the engine holds beyond the capture; the model stays unless it says so.
        virtual void release() {}

        EngineCapture capture;
    };

    QFuture<void> warmUp() final;
    QFuture<void> startRecording() final;
    QFuture<QString> stopAndTranscribe() final;
    void shutdown() final;

protected:
    explicit CapturingEngine(std::shared_ptr<Core> core);

private:
    std::shared_ptr<Core> m_core;
};
