#pragma once

#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/SherpaGigaAMBridge.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyTransducerModel.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The Russian engine in a data folder of its own, on a fake microphone, its model downloaded from a
// loopback server that serves nothing.
class SherpaGigaAMHarness {
public:
    // A background load started by a capture may still use the downloader of this harness.
    ~SherpaGigaAMHarness() { EngineExecutor::pool()->waitForDone(); }

    // Puts the tiny model's files in the engine's folder under the names it loads.
    void install(TinyTransducerModel::Variant variant = TinyTransducerModel::Variant::Complete)
    {
        MURLOWE_REQUIRE(TinyTransducerModel::missingGenerator());
        const QString fault =
            TinyTransducerModel::installAsRussianModel(m_locations.russianFolder(), variant);
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
    }

    SherpaGigaAMBridge& engine()
    {
        if (!m_engine) {
            auto processor = std::make_unique<FakeAudioProcessor>();
            m_processor = processor.get();
            SherpaGigaAMBridge::Options options;
            options.capture.settleDelay = std::chrono::milliseconds(0);
            options.onDecoding = [this] {
                if (m_onDecoding)
                    m_onDecoding();
            };
            m_engine = std::make_unique<SherpaGigaAMBridge>(m_downloader, std::move(processor), options);
        }
        return *m_engine;
    }

    // Records `samples` and returns the engine's text.
    QString dictate(const std::vector<float>& samples)
    {
        SherpaGigaAMBridge& built = engine(); // makes the microphone
        return ::dictate(built, *m_processor, samples);
    }

protected:
    QTemporaryDir m_data;
    ModelLocations m_locations{m_data.path()};
    LoopbackFileServer m_server; // serves nothing: a missing model fails its download
    ModelDownloader m_downloader{m_locations, unpinnedServer(m_server.baseUrl(), 5'000)};
    LogCapture m_log;
    std::function<void()> m_onDecoding;
    FakeAudioProcessor* m_processor = nullptr;
    std::unique_ptr<SherpaGigaAMBridge> m_engine;
};
