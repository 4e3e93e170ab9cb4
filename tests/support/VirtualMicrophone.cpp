/*
 * Makes spoken samples for tests and feeds them to the sound server through a named pipe.
 * TestSpeech runs espeak-ng and sox once per text and voice and caches the raw result.
 * VirtualMicrophone writes samples on one thread at a time: play() and speak() both go through
 * write(), which joins the previous thread first, and waitUntilHeard() joins it before watching
 * the pipe drain. m_playing is the state the writer thread shares with its owner.
 */
#include "tests/support/VirtualMicrophone.h"

#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace TestSpeech {

QByteArray pcm16(const QString& text, const QString& voice)
{
    // The newline keeps voice and text apart, so "en" with "us" and "enu" with "s" get different
    // keys.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash((voice + QLatin1Char('\n') + text).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
    const QString rawPath =
        TestEnvironment::fixtureCache() + QStringLiteral("/speech-") + key + QStringLiteral(".raw");
    QFile cached(rawPath);
    if (cached.open(QIODevice::ReadOnly))
        return cached.readAll();

    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (espeak.isEmpty() || sox.isEmpty())
        return {};
    const QString wavPath = rawPath + QStringLiteral(".wav");
    if (QProcess::execute(espeak, {QStringLiteral("-v"), voice, QStringLiteral("-w"), wavPath, text}) != 0)
        return {};
    // Converted under another name and renamed when done, so an interrupted run never leaves a
    // partial file where the cache looks. The explicit raw type is needed because sox cannot tell
    // a format from ".part".
    const QString partial = rawPath + QStringLiteral(".part");
    const int converted = QProcess::execute(
        sox, {wavPath, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
              QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
              QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), partial});
    QFile::remove(wavPath);
    if (converted != 0 || !QFile::rename(partial, rawPath))
        return {};
    QFile result(rawPath);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

double rms(const QByteArray& pcm16)
{
    // An odd last byte is ignored: 5 bytes count as 2 samples.
    const auto count = static_cast<std::size_t>(pcm16.size()) / sizeof(std::int16_t);
    if (count == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t sample = 0;
        // Copied out, as the byte array promises no alignment for 16-bit reads.
        std::memcpy(&sample, pcm16.constData() + i * sizeof(sample), sizeof(sample));
        // Scales to -1 up to just below 1, so samples that are all 16384 give an RMS of 0.5.
        const double value = sample / 32768.0;
        sum += value * value;
    }
    return std::sqrt(sum / static_cast<double>(count));
}

} // namespace TestSpeech

// Destroying a joinable std::thread ends the program, so this waits until the writer has finished.
VirtualMicrophone::~VirtualMicrophone()
{
    if (m_writer.joinable())
        m_writer.join();
}

bool VirtualMicrophone::isRecorded()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    // One line per open capture stream. A pactl that cannot start or takes over five seconds
    // counts as not recorded.
    return pactl.waitForFinished(5000) && !pactl.readAllStandardOutput().trimmed().isEmpty();
}

QString VirtualMicrophone::missing()
{
    const QString pipe = TestEnvironment::microphonePipe();
    if (pipe.isEmpty() || !QFile::exists(pipe))
        return QStringLiteral("needs the virtual microphone of tools/test-env");
    return {};
}

void VirtualMicrophone::play(QByteArray pcm16)
{
    write(std::move(pcm16), false);
}

void VirtualMicrophone::speak(QByteArray pcm16)
{
    write(std::move(pcm16), true);
}

// A second call blocks its caller until the earlier sound is written, because assigning to a
// joinable thread would end the program.
void VirtualMicrophone::write(QByteArray pcm16, bool paced)
{
    if (m_writer.joinable())
        m_writer.join();
    // Set before the thread starts, so isPlaying() is already true when play() or speak() returns.
    m_playing = true;
    m_writer = std::thread([this, pcm16 = std::move(pcm16), paced] {
        QFile pipe(TestEnvironment::microphonePipe());
        // Opening a pipe for writing can block until a reader appears, another reason to do it on
        // this thread. Unbuffered writes go straight to the pipe.
        if (pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            // 20 ms of 16 kHz 16-bit mono.
            constexpr qsizetype kChunkBytes = 640;
            // Empty samples make the unpaced chunk 0, but then the loop below does not run at all.
            const qsizetype chunk = paced ? kChunkBytes : pcm16.size();
            auto due = std::chrono::steady_clock::now();
            for (qsizetype offset = 0; offset < pcm16.size(); offset += chunk) {
                if (paced) {
                    std::this_thread::sleep_until(due);
                    // Counted from the schedule and not from the current time, so one late chunk
                    // does not delay the rest.
                    due += std::chrono::milliseconds(20);
                }
                // The last chunk may be shorter: 1500 bytes go out as 640, 640 and 220.
                pipe.write(pcm16.constData() + offset, std::min(chunk, pcm16.size() - offset));
            }
        }
        // Reached when the pipe cannot be opened too, so isPlaying() does not stay true.
        m_playing = false;
    });
}

bool VirtualMicrophone::waitUntilHeard(int timeoutMs)
{
    if (m_writer.joinable())
        m_writer.join();
    // Opening for writing without blocking works only while the server holds the reading end.
    const int pipe =
        ::open(QFile::encodeName(TestEnvironment::microphonePipe()).constData(), O_WRONLY | O_NONBLOCK);
    if (pipe < 0)
        return false;
    // The timeout covers only the draining; the join above waits as long as the writer needs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int unread = 0;
    // FIONREAD reports the bytes still in the pipe.
    while (::ioctl(pipe, FIONREAD, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(pipe);
    // After a timeout the last count is above 0, which gives false.
    return unread == 0;
}
