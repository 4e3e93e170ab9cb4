/*
 * Holds what a whisper.cpp engine test needs and builds the engine at the first call of engine(),
 * so a test can prepare the folder before that. The fake microphone belongs to the engine, and
 * m_processor only points to it.
 */
#pragma once

#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/engines/WhisperCppBridge.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TinyWhisperModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The whisper.cpp engine in a data folder of its own, on a fake microphone, in Russian.
class WhisperCppHarness {
public:
    WhisperCppHarness()
    {
        // Both languages are set for every test, so one that switches to English does not affect
        // the next.
        Whisper::setLanguage(SpeechLanguage::Ru);
        LocalizationCenter::shared().setLanguage(AppLanguage::Ru);
    }

    // The permission is fixed by the first call; later calls return the same engine whatever they
    // pass.
    WhisperCppBridge& engine(bool microphoneGranted = true)
    {
        if (!m_engine) {
            auto processor = std::make_unique<FakeAudioProcessor>();
            // The pointer is taken before the move below hands the microphone to the engine.
            m_processor = processor.get();
            WhisperCppBridge::Options options;
            options.limits = {.maxTokens = 4, .temperatureFallback = false, .threads = 2};
            options.capture.settleDelay = std::chrono::milliseconds(0);
            options.capture.microphoneGranted = [microphoneGranted] { return microphoneGranted; };
            m_engine = std::make_unique<WhisperCppBridge>(m_locations, std::move(processor), options);
        }
        return *m_engine;
    }

    void installTinyModel()
    {
        // QFile::copy does not overwrite, so this fails if a model file is already there.
        ASSERT_TRUE(QFile::copy(TinyWhisperModel::path(), m_locations.whisperCppFile()));
    }

    // Records `samples` and returns the engine's text.
    QString dictate(const std::vector<float>& samples)
    {
        WhisperCppBridge& built = engine(); // makes the microphone
        return ::dictate(built, *m_processor, samples);
    }

protected:
    // The order matters: m_locations takes its path from m_data, and m_engine comes last so that
    // it is destroyed first.
    QTemporaryDir m_data;
    ModelLocations m_locations{m_data.path()};
    LogCapture m_log;
    FakeAudioProcessor* m_processor = nullptr;
    std::unique_ptr<WhisperCppBridge> m_engine;
};
