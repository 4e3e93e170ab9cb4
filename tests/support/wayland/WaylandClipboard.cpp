/*
 * Owns the seat's selection through a data-control device, and hands out the text when the
 * compositor asks for it. setText() only announces a new source; the bytes travel later, when a
 * paste makes the compositor call send() with a pipe. That callback and cancelled() run while the
 * Wayland connection's events are dispatched. Where the seat reports a failure there is no device,
 * and setText() does nothing.
 */
#include "tests/support/wayland/WaylandClipboard.h"

#include "tests/support/wayland/WaylandSeat.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <unistd.h>
#include <wayland-client.h>

namespace {

// The selections of others are not read here: their offers are let go as they come.
void offered(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    // Each offer event creates an object on the client's side, which would pile up with every
    // change of selection if it were not destroyed.
    zwlr_data_control_offer_v1_destroy(offer);
}
// The offer announced for this selection has been destroyed in offered() by now, so the argument
// must not be used.
void selected(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void finished(void*, zwlr_data_control_device_v1*) {}

const zwlr_data_control_device_v1_listener kDeviceListener{&offered, &selected, &finished};

} // namespace

WaylandClipboard::WaylandClipboard(QObject* parent)
    : QObject(parent), m_seat(std::make_unique<WaylandSeat>(std::initializer_list<const wl_interface*>{
                           &zwlr_data_control_manager_v1_interface}))
{
    // m_device stays null here, which the destructor checks, and setText() returns early on the
    // same failure.
    if (!m_seat->failure().isEmpty())
        return;
    m_device = zwlr_data_control_manager_v1_get_data_device(
        m_seat->global<zwlr_data_control_manager_v1>(zwlr_data_control_manager_v1_interface), m_seat->seat());
    zwlr_data_control_device_v1_add_listener(m_device, &kDeviceListener, this);
    m_seat->roundtrip();
}

WaylandClipboard::~WaylandClipboard()
{
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
}

QString WaylandClipboard::missing() const
{
    return m_seat->failure();
}

void WaylandClipboard::setText(const QString& text)
{
    if (!missing().isEmpty())
        return;
    // The old source goes before m_text changes, since send() reads m_text whichever source is
    // asked.
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    m_text = text.toUtf8();
    static const zwlr_data_control_source_v1_listener listener{&WaylandClipboard::send,
                                                               &WaylandClipboard::cancelled};
    // The protocol lets a source be set as a selection once, so each call makes a new one.
    m_source = zwlr_data_control_manager_v1_create_data_source(
        m_seat->global<zwlr_data_control_manager_v1>(zwlr_data_control_manager_v1_interface));
    zwlr_data_control_source_v1_add_listener(m_source, &listener, this);
    // The types have to be offered before set_selection; the protocol forbids adding one
    // afterwards. send() writes the same UTF-8 bytes for each of them.
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"})
        zwlr_data_control_source_v1_offer(m_source, type);
    zwlr_data_control_device_v1_set_selection(m_device, m_source);
    // Waits until the compositor has handled the requests, so a paste pressed after setText()
    // returns meets the new text.
    m_seat->roundtrip();
}

void WaylandClipboard::send(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd)
{
    const QByteArray& text = static_cast<WaylandClipboard*>(data)->m_text;
    // A paste of a few words fits the pipe; the reader takes it at its own pace.
    qsizetype written = 0;
    while (written < text.size()) {
        // A write may take only part: with 10 bytes and 6 taken, the next round writes 4 from
        // offset 6.
        const ssize_t n = write(fd, text.constData() + written, size_t(text.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    // The reader knows the text is complete by the end of file, which needs this end closed.
    close(fd);
}

void WaylandClipboard::cancelled(void* data, zwlr_data_control_source_v1* source)
{
    auto* self = static_cast<WaylandClipboard*>(data);
    zwlr_data_control_source_v1_destroy(source);
    // Cleared so that neither setText() nor the destructor destroys the same source a second time.
    if (self->m_source == source)
        self->m_source = nullptr;
}
