#pragma once

#include "Murlowe/dictation/WhisperCoreMLBridgeError.h"

#include <QFuture>
#include <QString>
#include <optional>

// A speech engine. None of the operations takes an argument: an engine reads the recognition
// language (Whisper::language()) and the chosen microphone (the input-device setting) itself.
// The asynchronous operations run off the main thread and report failures through the future.
class WhisperBridgeProtocol {
public:
    virtual ~WhisperBridgeProtocol() = default;

    // Loads the engine's model ahead of the first dictation.
    virtual QFuture<void> warmUp() = 0;
    // Asks for the microphone (refused: WhisperCoreMLBridgeError::microphoneDenied()), starts
    // loading the model without waiting for it, empties the capture buffer and starts capture.
    virtual QFuture<void> startRecording() = 0;
    // Stops capture and returns the recognised, cleaned-up text; empty when the engine was not
    // recording or nothing was captured.
    virtual QFuture<QString> stopAndTranscribe() = 0;
    // Stops capture when recording; loaded models stay loaded.
    virtual void shutdown() = 0;
    // Why a dictation cannot start now (in the interface language): the engine's model is not
    // installed and the engine does not fetch it itself. Nothing for an engine that can start.
    virtual std::optional<QString> missingModel() const { return std::nullopt; }

    // True for a text that is mostly punctuation, symbols or noise: trimmed, at least 8
    // user-perceived characters, of which fewer than a fifth are letters, marks or digits.
    static bool isDegenerateOutput(const QString& text);
};
