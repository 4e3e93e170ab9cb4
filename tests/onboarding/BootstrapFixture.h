#pragma once

#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "Murlowe/onboarding_model/BootstrapFlowModel.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TinyWhisperModel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

inline constexpr int kBootstrapWaitMs = 60000;

// Model preparation on an x86-64 machine: the real downloader against a loopback model server and
// the real whisper.cpp engine on a tiny generated model, in a data folder of the test's own.
class BootstrapFixture : public testing::Test {
protected:
    BootstrapFixture() { LocalizationCenter::shared().setLanguage(AppLanguage::En); }
    // The step goes first (the fixture's subclass), then its downloader.
    ~BootstrapFixture() override { m_downloader.reset(); }

    BootstrapFlowModel::Services services(WhisperBridgeProtocol* engine, Chip chip)
    {
        WhisperBridgeProtocol& chosen = engine ? *engine : m_engine;
        if (!m_downloader)
            m_downloader = std::make_unique<ModelDownloader>(m_locations, m_options);
        return {.downloader = *m_downloader,
                .detectChip = [chip] { return chip; },
                .bridge = [&chosen]() -> WhisperBridgeProtocol& { return chosen; },
                .scheduler = m_scheduler};
    }

    void serveModel(const QByteArray& bytes)
    {
        m_server.serve(ModelDownloader::whisperCppModelKey, {.body = bytes});
    }
    static QByteArray goodModel()
    {
        QFile file(TinyWhisperModel::path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The model file is pinned to the size and SHA-256 of `bytes`, as the build pins the real one.
    void pinModel(const QByteArray& bytes)
    {
        m_options.whisperCpp.size = bytes.size();
        m_options.whisperCpp.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    QTemporaryDir m_data;
    ModelLocations m_locations{m_data.path()};
    LoopbackFileServer m_server;
    ModelDownloader::Options m_options = unpinnedServer(m_server.baseUrl(), 60'000);
    std::unique_ptr<ModelDownloader> m_downloader;
    WhisperCppBridge m_engine{m_locations, std::make_unique<FakeAudioProcessor>()};
    ManualScheduler m_scheduler;
    int m_continues = 0;
    LogCapture m_log;
    QStringList m_statuses;
};
