#pragma once

#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/WhisperCoreMLBridge.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TinyWhisperModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <memory>
#include <vector>

// The multilingual engine in a data folder of its own, on a fake microphone, in Russian, its model
// downloaded from a loopback server the test tells what to serve.
class WhisperCoreMLHarness {
public:
    WhisperCoreMLHarness() { Whisper::setLanguage(SpeechLanguage::Ru); }
    ~WhisperCoreMLHarness() { EngineExecutor::pool()->waitForDone(); }

    WhisperCoreMLBridge& engine()
    {
        if (!m_engine) {
            auto processor = std::make_unique<FakeAudioProcessor>();
            m_processor = processor.get();
            WhisperCoreMLBridge::Options options;
            options.limits = {.maxTokens = 4, .temperatureFallback = false, .threads = 2};
            options.capture.settleDelay = std::chrono::milliseconds(0);
            m_engine = std::make_unique<WhisperCoreMLBridge>(m_downloader, std::move(processor), options);
        }
        return *m_engine;
    }

    // Records `samples` and returns the engine's text.
    QString dictate(const std::vector<float>& samples)
    {
        WhisperCoreMLBridge& built = engine(); // makes the microphone
        return ::dictate(built, *m_processor, samples);
    }

    static QByteArray tinyModelBytes()
    {
        QFile model(TinyWhisperModel::path());
        return model.open(QIODevice::ReadOnly) ? model.readAll() : QByteArray();
    }

protected:
    QTemporaryDir m_data;
    ModelLocations m_locations{m_data.path()};
    LoopbackFileServer m_server;
    ModelDownloader m_downloader{m_locations, unpinnedServer(m_server.baseUrl(), 5'000)};
    LogCapture m_log;
    FakeAudioProcessor* m_processor = nullptr;
    std::unique_ptr<WhisperCoreMLBridge> m_engine;
};
