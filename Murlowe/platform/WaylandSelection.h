#pragma once

#include <QString>
#include <memory>

class WaylandSeat;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

// The Wayland compositor's own clipboard, owned through its data-control interface
// (zwlr_data_control_manager_v1) as a clipboard manager owns it: no surface needs the keyboard focus,
// so native Wayland applications paste what an X client of XWayland put there while another window
// is in front. Answers the pasting applications from the event loop of the thread that made it.
class WaylandSelection {
public:
    WaylandSelection();
    ~WaylandSelection();
    WaylandSelection(const WaylandSelection&) = delete;
    WaylandSelection& operator=(const WaylandSelection&) = delete;

    // Why the compositor's clipboard cannot be set (no Wayland display, no data-control interface,
    // the connection ended), or empty.
    QString missing() const;

    // Offers `text` as plain text until something else is selected.
    void setText(const QString& text);
    // Whether the compositor's clipboard is still the one setText made: nothing else was selected
    // since. Asks the compositor.
    bool holdsText();

private:
    static void offered(void* data, zwlr_data_control_device_v1* device, zwlr_data_control_offer_v1* offer);
    static void selected(void* data, zwlr_data_control_device_v1* device, zwlr_data_control_offer_v1* offer);
    void letGoOfOffer();
    static void send(void* data, zwlr_data_control_source_v1* source, const char* mimeType, int32_t fd);
    static void cancelled(void* data, zwlr_data_control_source_v1* source);
    static void finished(void* data, zwlr_data_control_device_v1* device);

    std::unique_ptr<WaylandSeat> m_seat;
    zwlr_data_control_device_v1* m_device = nullptr;
    zwlr_data_control_source_v1* m_source = nullptr;
    // The selection last announced (ours included), kept until the event that names it.
    zwlr_data_control_offer_v1* m_offer = nullptr;
    QString m_text;
};
