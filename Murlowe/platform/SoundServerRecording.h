#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// A record stream of mono 32-bit float samples from the sound server (PulseAudio, or PipeWire's
// PulseAudio service), on a connection made for this stream alone. Qt Multimedia 6.4 keeps one
// connection for the whole process and, when the server is away longer than its single retry three
// seconds later, gives it up for good: a server restarted after that would never be heard again by
// this process. A connection per stream hears whichever server answers now.
class SoundServerRecording {
public:
    enum class Failure {
        none,
        noServer, // no sound server answers
        noSource, // the server has no such input (or none at all)
        refused,  // the server refused this program access
        held,     // the input could not be woken: another program holds its device, or it is suspended
        failed,   // the stream did not open for another reason
    };

    // The samples as the server hands them over, on the connection's own thread.
    using Deliver = std::function<void(const char* bytes, std::size_t size)>;

    struct Opened {
        std::unique_ptr<SoundServerRecording> recording;
        Failure failure = Failure::none;
        QString reason;
        // The server's name of the input the stream opened on (its default one, when none was asked for).
        QByteArray source = {};
    };

    // Opens a stream from `source` (the server's name of an input; its default input when empty) at
    // `sampleRate`; delivery starts at once and ends when the recording is destroyed. Blocks until
    // the server has answered.
    static Opened open(const QByteArray& source, int sampleRate, Deliver deliver);

    // Waits until every sample the server had recorded when this was called has been delivered, or
    // until that cannot happen (the stream failed, or `limitMs` passed). The server hands samples over
    // a fragment at a time, and the latest are still in its buffers and the source's when a recording
    // ends; closing the stream before they arrive loses them.
    void drain(int limitMs);

    // Made by `open` only: nothing outside can name the connection.
    struct Connection;
    explicit SoundServerRecording(std::unique_ptr<Connection> connection);
    ~SoundServerRecording();
    SoundServerRecording(const SoundServerRecording&) = delete;
    SoundServerRecording& operator=(const SoundServerRecording&) = delete;

private:
    std::unique_ptr<Connection> m_connection;
};
