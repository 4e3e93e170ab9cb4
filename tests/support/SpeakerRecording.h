#pragma once

#include <QProcess>
#include <QString>

// Records what reaches the null output of tools/test-env's sound server (its monitor), so a test
// can tell that a sound was really played rather than only asked for.
class SpeakerRecording {
public:
    SpeakerRecording();
    ~SpeakerRecording();
    SpeakerRecording(const SpeakerRecording&) = delete;
    SpeakerRecording& operator=(const SpeakerRecording&) = delete;

    // Why this machine cannot record the output, or empty.
    static QString missing();

    // True once the output has been silent for a moment, so what is heard from then on is new.
    bool isListeningToSilence();
    // True once a sample louder than silence has arrived after that moment.
    bool heardSound();

private:
    void readSamples();

    QProcess m_recorder;
    qint64 m_quietRun = 0;
    bool m_listening = false;
    bool m_heard = false;
};
