#include "Murlowe/platform/SoundServerRecording.h"

#include <algorithm>
#include <optional>
#include <pulse/pulseaudio.h>

struct SoundServerRecording::Connection {
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Deliver deliver;
    // Bytes taken from the stream, holes included: the stream's read index as this side sees it.
    std::uint64_t taken = 0;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ~Connection()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }
};

namespace {

// Far beyond what a working server takes, even on a loaded machine.
constexpr int kAnswerMs = 5000;

// Wakes the loop's waits once its limit has passed. Made and let go with the loop's lock held.
class LoopDeadline {
public:
    LoopDeadline(pa_threaded_mainloop* loop, pa_context* context, int limitMs)
        : m_loop(loop),
          m_timer(pa_context_rttime_new(context, pa_rtclock_now() + pa_usec_t(limitMs) * PA_USEC_PER_MSEC,
                                        &LoopDeadline::reached, this))
    {
    }
    ~LoopDeadline()
    {
        if (m_timer)
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_timer);
    }
    LoopDeadline(const LoopDeadline&) = delete;
    LoopDeadline& operator=(const LoopDeadline&) = delete;

    bool passed() const { return m_passed; }

private:
    static void reached(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* owner)
    {
        auto* deadline = static_cast<LoopDeadline*>(owner);
        deadline->m_passed = true;
        pa_threaded_mainloop_signal(deadline->m_loop, 0);
    }

    pa_threaded_mainloop* m_loop;
    bool m_passed = false;
    pa_time_event* m_timer;
};

void wakeContext(pa_context*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

void wakeStream(pa_stream*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

QString errorText(pa_context* context)
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

// Only an answer that denies this client access is a refusal; a server that is away, an input that
// is missing or a stream that broke says nothing about what the program is allowed.
bool accessDenied(pa_context* context)
{
    const int error = pa_context_errno(context);
    return error == PA_ERR_ACCESS || error == PA_ERR_AUTHKEY;
}

SoundServerRecording::Failure connectionFailure(pa_context* context)
{
    return accessDenied(context) ? SoundServerRecording::Failure::refused
                                 : SoundServerRecording::Failure::noServer;
}

SoundServerRecording::Failure streamFailure(pa_context* context)
{
    if (accessDenied(context))
        return SoundServerRecording::Failure::refused;
    return pa_context_errno(context) == PA_ERR_NOENTITY ? SoundServerRecording::Failure::noSource
                                                        : SoundServerRecording::Failure::failed;
}

} // namespace

SoundServerRecording::SoundServerRecording(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
}

SoundServerRecording::~SoundServerRecording() = default;

SoundServerRecording::Opened SoundServerRecording::open(const QByteArray& source, int sampleRate,
                                                        Deliver deliver)
{
    auto connection = std::make_unique<Connection>();
    connection->deliver = std::move(deliver);
    pa_threaded_mainloop* loop = connection->loop;
    if (!loop || pa_threaded_mainloop_start(loop) < 0)
        return {nullptr, Failure::failed, QStringLiteral("no sound server main loop")};

    pa_threaded_mainloop_lock(loop);
    // A server that takes the connection and then never answers (stopped, or stuck) must not hold
    // the microphone's reading or a press for ever.
    std::optional<LoopDeadline> deadline;
    // Unlocked before the connection goes, whose end takes the lock again.
    const auto fail = [&](Failure failure, const QString& reason) {
        deadline.reset();
        pa_threaded_mainloop_unlock(loop);
        return Opened{nullptr, failure, reason};
    };
    const QString noAnswer =
        QStringLiteral("the sound server did not answer within %1 s").arg(kAnswerMs / 1000);

    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Murlowe");
    connection->context = context;
    if (!context)
        return fail(Failure::failed, QStringLiteral("no sound server context"));
    deadline.emplace(loop, context, kAnswerMs);
    pa_context_set_state_callback(context, &wakeContext, loop);
    // The program never starts a sound server of its own.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(connectionFailure(context), errorText(context));
    for (pa_context_state_t state = pa_context_get_state(context); state != PA_CONTEXT_READY;
         state = pa_context_get_state(context)) {
        if (!PA_CONTEXT_IS_GOOD(state))
            return fail(connectionFailure(context), errorText(context));
        if (deadline->passed())
            return fail(Failure::noServer, noAnswer);
        pa_threaded_mainloop_wait(loop);
    }

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(sampleRate), 1};
    pa_stream* stream = pa_stream_new(context, "Dictation", &spec, nullptr);
    connection->stream = stream;
    if (!stream)
        return fail(streamFailure(context), errorText(context));
    pa_stream_set_state_callback(stream, &wakeStream, loop);
    pa_stream_set_read_callback(
        stream,
        [](pa_stream* readable, std::size_t, void* owner) {
            Connection& reader = *static_cast<Connection*>(owner);
            const void* data = nullptr;
            std::size_t size = 0;
            while (pa_stream_readable_size(readable) > 0 && pa_stream_peek(readable, &data, &size) == 0 &&
                   size > 0) {
                // No data with a size is a hole in the stream: nothing was recorded there.
                if (data)
                    reader.deliver(static_cast<const char*>(data), size);
                pa_stream_drop(readable);
                reader.taken += size;
            }
            // A drain may be waiting for these.
            pa_threaded_mainloop_signal(reader.loop, 0);
        },
        connection.get());
    // Fragments of 20 ms, so that a stop loses little of what was said last.
    pa_buffer_attr buffer{};
    buffer.maxlength = std::uint32_t(-1);
    buffer.tlength = std::uint32_t(-1);
    buffer.prebuf = std::uint32_t(-1);
    buffer.minreq = std::uint32_t(-1);
    buffer.fragsize = std::uint32_t(pa_usec_to_bytes(20'000, &spec));
    if (pa_stream_connect_record(stream, source.isEmpty() ? nullptr : source.constData(), &buffer,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
        return fail(streamFailure(context), errorText(context));
    for (pa_stream_state_t state = pa_stream_get_state(stream); state != PA_STREAM_READY;
         state = pa_stream_get_state(stream)) {
        if (!PA_STREAM_IS_GOOD(state))
            return fail(streamFailure(context), errorText(context));
        if (deadline->passed())
            return fail(Failure::failed, noAnswer);
        pa_threaded_mainloop_wait(loop);
    }
    // The server wakes an input that sleeps for want of use as the stream attaches; one it could not
    // wake (its device opened by a program outside the server, or suspended by the user or for
    // another seat) would take the stream and deliver nothing.
    if (pa_stream_is_suspended(stream) == 1)
        return fail(Failure::held,
                    QStringLiteral("the input is suspended: another program may hold its device"));
    const char* opened = pa_stream_get_device_name(stream);
    const QByteArray openedSource = opened ? QByteArray(opened) : source;
    deadline.reset();
    pa_threaded_mainloop_unlock(loop);
    return {std::make_unique<SoundServerRecording>(std::move(connection)), Failure::none, QString(),
            openedSource};
}

void SoundServerRecording::drain(int limitMs)
{
    Connection& connection = *m_connection;
    pa_threaded_mainloop* loop = connection.loop;
    pa_stream* stream = connection.stream;
    pa_threaded_mainloop_lock(loop);
    std::optional<LoopDeadline> deadline(std::in_place, loop, connection.context, limitMs);
    const auto waiting = [&] {
        return !deadline->passed() && pa_stream_get_state(stream) == PA_STREAM_READY;
    };

    // The server's answer says how far it has written into the stream and how much more the source holds;
    // everything sent before the answer has arrived with it.
    pa_operation* update = waiting() ? pa_stream_update_timing_info(stream, nullptr, nullptr) : nullptr;
    if (update) {
        pa_operation_set_state_callback(
            update,
            [](pa_operation*, void* signalled) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(signalled), 0);
            },
            loop);
        while (waiting() && pa_operation_get_state(update) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        const pa_timing_info* timing =
            pa_operation_get_state(update) == PA_OPERATION_DONE ? pa_stream_get_timing_info(stream) : nullptr;
        if (timing && !timing->write_index_corrupt && !timing->read_index_corrupt) {
            const std::int64_t recorded =
                timing->write_index +
                std::int64_t(pa_usec_to_bytes(timing->source_usec, pa_stream_get_sample_spec(stream)));
            const std::uint64_t wanted =
                connection.taken + std::uint64_t(std::max<std::int64_t>(0, recorded - timing->read_index));
            while (waiting() && connection.taken < wanted)
                pa_threaded_mainloop_wait(loop);
        }
        pa_operation_set_state_callback(update, nullptr, nullptr);
        pa_operation_unref(update);
    }
    deadline.reset();
    pa_threaded_mainloop_unlock(loop);
}
