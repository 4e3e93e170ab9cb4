#pragma once

#include "Murlowe/dictation/WhisperBridgeProtocol.h"

#include <QStringList>
#include <atomic>

// An engine that needs no model and answers with a canned sentence; nothing in the app makes one.
class MockWhisperBridge final : public WhisperBridgeProtocol {
public:
    static const QStringList& mockPhrases();

    QFuture<void> warmUp() override;
    QFuture<void> startRecording() override;
    QFuture<QString> stopAndTranscribe() override;
    void shutdown() override;

private:
    std::atomic<bool> m_isRecording{false};
};
