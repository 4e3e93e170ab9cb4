#include "Murlowe/platform/WaylandSelection.h"

#include "Murlowe/platform/WaylandSeat.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#include <utility>
#include <wayland-client.h>

WaylandSelection::WaylandSelection()
    : m_seat(std::make_unique<WaylandSeat>(
          std::initializer_list<const wl_interface*>{&zwlr_data_control_manager_v1_interface}))
{
    if (!m_seat->failure().isEmpty())
        return;
    m_device = zwlr_data_control_manager_v1_get_data_device(
        m_seat->global<zwlr_data_control_manager_v1>(zwlr_data_control_manager_v1_interface), m_seat->seat());
    static const zwlr_data_control_device_v1_listener listener{
        &WaylandSelection::offered, &WaylandSelection::selected, &WaylandSelection::finished};
    zwlr_data_control_device_v1_add_listener(m_device, &listener, this);
    m_seat->roundtrip();
}

WaylandSelection::~WaylandSelection()
{
    letGoOfOffer();
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
}

QString WaylandSelection::missing() const
{
    if (!m_seat->failure().isEmpty())
        return m_seat->failure();
    if (!m_device)
        return QStringLiteral("the compositor's seat has gone");
    return {};
}

void WaylandSelection::setText(const QString& text)
{
    if (!missing().isEmpty())
        return;
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    m_text = text;
    static const zwlr_data_control_source_v1_listener listener{&WaylandSelection::send,
                                                               &WaylandSelection::cancelled};
    m_source = zwlr_data_control_manager_v1_create_data_source(
        m_seat->global<zwlr_data_control_manager_v1>(zwlr_data_control_manager_v1_interface));
    zwlr_data_control_source_v1_add_listener(m_source, &listener, this);
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"})
        zwlr_data_control_source_v1_offer(m_source, type);
    zwlr_data_control_device_v1_set_selection(m_device, m_source);
    m_seat->roundtrip();
}

bool WaylandSelection::holdsText()
{
    // A selection made since cancels ours; the roundtrip reads that.
    return missing().isEmpty() && m_seat->roundtrip() && m_source != nullptr;
}

// The selections of others are not read here. An offer is let go only at the selection event that
// names it: let go at once, while its own events still wait in the queue, the connection would keep it.
void WaylandSelection::offered(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    auto* self = static_cast<WaylandSelection*>(data);
    self->letGoOfOffer();
    self->m_offer = offer;
}

void WaylandSelection::selected(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*)
{
    static_cast<WaylandSelection*>(data)->letGoOfOffer();
}

void WaylandSelection::letGoOfOffer()
{
    if (m_offer)
        zwlr_data_control_offer_v1_destroy(std::exchange(m_offer, nullptr));
}

void WaylandSelection::send(void* data, zwlr_data_control_source_v1*, const char* mimeType, int32_t fd)
{
    const QString& source = static_cast<WaylandSelection*>(data)->m_text;
    // X clients that ask for STRING (as XWayland's bridge passes it on) read Latin-1.
    const QByteArray text = qstrcmp(mimeType, "STRING") == 0 ? source.toLatin1() : source.toUtf8();
    // A pasting application that closes its end early must not end the program: SIGPIPE is held
    // back for the write, and the one it raised is taken away before it is let through again.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    // A dictation fits the pipe's buffer, so the write does not wait for the reader.
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno == EPIPE) {
                const timespec now{};
                sigtimedwait(&pipeSignal, nullptr, &now);
            }
            break;
        }
        written += n;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(fd);
}

void WaylandSelection::cancelled(void* data, zwlr_data_control_source_v1* source)
{
    auto* self = static_cast<WaylandSelection*>(data);
    zwlr_data_control_source_v1_destroy(source);
    if (self->m_source == source)
        self->m_source = nullptr;
}

void WaylandSelection::finished(void* data, zwlr_data_control_device_v1* device)
{
    auto* self = static_cast<WaylandSelection*>(data);
    zwlr_data_control_device_v1_destroy(device);
    self->m_device = nullptr;
}
