/*
 * Runs parec on the monitor of the null output and judges its samples as they are read. Samples
 * are taken in only when isListeningToSilence() or heardSound() is called, and each then reports a
 * flag. A test first polls the former until it is true, then plays its sound and polls the latter.
 * Both flags stay set once set.
 */
#include "tests/support/SpeakerRecording.h"

#include "tests/support/VirtualMicrophone.h"

#include <QStandardPaths>
#include <cstdlib>
#include <cstring>

namespace {

const QString kMonitor = QStringLiteral("murlowe_null_out.monitor");
constexpr int kLoudSample = 300;
// A fifth of a second at the recording's rate.
constexpr qint64 kSilentMoment = 3200;

} // namespace

SpeakerRecording::SpeakerRecording()
{
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--device=") + kMonitor, QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                      QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    m_recorder.waitForStarted();
}

SpeakerRecording::~SpeakerRecording()
{
    m_recorder.kill();
    m_recorder.waitForFinished();
}

QString SpeakerRecording::missing()
{
    if (const QString why = VirtualMicrophone::missing(); !why.isEmpty())
        return QStringLiteral("needs the sound server of tools/test-env");
    if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        return QStringLiteral("parec (pulseaudio-utils) is not installed");
    return {};
}

void SpeakerRecording::readSamples()
{
    const QByteArray bytes = m_recorder.readAllStandardOutput();
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        qint16 sample = 0;
        std::memcpy(&sample, bytes.constData() + at, sizeof sample);
        const bool loud = std::abs(sample) > kLoudSample;
        if (m_listening && loud)
            m_heard = true;
        // One loud sample starts the count again: after 3199 quiet samples a 500 puts it back to
        // 0, and 3200 more are needed before listening begins.
        m_quietRun = loud ? 0 : m_quietRun + 1;
        if (m_quietRun >= kSilentMoment)
            m_listening = true;
    }
}

bool SpeakerRecording::isListeningToSilence()
{
    readSamples();
    return m_listening;
}

bool SpeakerRecording::heardSound()
{
    readSamples();
    return m_heard;
}
