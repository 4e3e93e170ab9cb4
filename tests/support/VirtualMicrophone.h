#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <thread>

// Speech for tests, and the virtual microphone of tools/test-env that plays it.
namespace TestSpeech {

// `text` spoken by espeak-ng with `voice` ("en", "ru"), as 16 kHz mono signed 16-bit little-endian
// samples. Cached in the fixture folder; empty when espeak-ng or sox is missing.
QByteArray pcm16(const QString& text, const QString& voice = QStringLiteral("en"));

// RMS of 16-bit samples, 0…1.
double rms(const QByteArray& pcm16);

} // namespace TestSpeech

// Writes samples into the microphone pipe on a thread of its own (a pipe write blocks until the
// sound server reads), so the test's event loop keeps running. Joins on destruction.
class VirtualMicrophone {
public:
    VirtualMicrophone() = default;
    ~VirtualMicrophone();
    VirtualMicrophone(const VirtualMicrophone&) = delete;
    VirtualMicrophone& operator=(const VirtualMicrophone&) = delete;

    // Why this machine has no virtual microphone, or empty.
    static QString missing();
    // Whether some program records from the sound server now (a capture stream is open).
    static bool isRecorded();

    void play(QByteArray pcm16);
    // Plays at the pace of a real microphone, 20 ms at a time, so a recording that opens late or
    // closes early catches only what was said while it was open.
    void speak(QByteArray pcm16);
    bool isPlaying() const { return m_playing; }
    // Waits until the sound server has taken in everything played: written, and read from the pipe.
    bool waitUntilHeard(int timeoutMs = 5000);

private:
    void write(QByteArray pcm16, bool paced);

    std::atomic_bool m_playing{false};
    std::thread m_writer;
};
