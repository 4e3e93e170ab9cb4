#pragma once

#include <QString>

// Why live capture could not start.
class AudioCaptureError {
public:
    enum class Case {
        cancelled,         // a stop came before capture was running
        deviceUnavailable, // the chosen input is gone
        deviceBusy,        // the input is there, but its device is held by another program (or suspended)
        startFailed,       // the sound server did not open the stream
        noSoundServer,     // no sound server answers: trying again at once would not bring one
        nothingRecorded,   // a stop came while the microphone was still starting: no sound was taken
    };

    AudioCaptureError(Case value, QString detail = {}) : m_case(value), m_detail(std::move(detail)) {}

    Case value() const { return m_case; }
    const QString& detail() const { return m_detail; }
    QString localizedDescription() const;

    bool operator==(const AudioCaptureError&) const = default;

private:
    Case m_case;
    QString m_detail;
};
