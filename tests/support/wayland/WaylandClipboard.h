#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class WaylandSeat;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_source_v1;

// The clipboard of the Wayland compositor named by WAYLAND_DISPLAY, set as a desktop sets it for a
// remote-desktop client: the seat's selection owned through the compositor's data-control interface
// (zwlr_data_control_manager_v1), so no surface needs the keyboard focus and native Wayland
// applications paste it.
class WaylandClipboard : public QObject {
    Q_OBJECT
public:
    explicit WaylandClipboard(QObject* parent = nullptr);
    ~WaylandClipboard() override;

    // Why the clipboard cannot be set here, or empty.
    QString missing() const;

    // Offers `text` as plain UTF-8 text until something else is selected.
    void setText(const QString& text);

private:
    static void send(void* data, zwlr_data_control_source_v1* source, const char* mimeType, int32_t fd);
    static void cancelled(void* data, zwlr_data_control_source_v1* source);

    std::unique_ptr<WaylandSeat> m_seat;
    zwlr_data_control_device_v1* m_device = nullptr;
    zwlr_data_control_source_v1* m_source = nullptr;
    QByteArray m_text;
};
