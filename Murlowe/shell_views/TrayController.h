#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;
class UpdateControlling;

// The app's item in the desktop's tray: its icon (with a dot while an update is known), the
// popover that opens on a click, and a menu with Open and Quit for tray hosts that deliver no
// clicks (headed, after an update installed silently, by the version it brought). Without a tray
// host nothing is shown and the caller opens the main window instead.
class TrayController : public QObject {
    Q_OBJECT
public:
    struct Services {
        UpdateControlling& updates;
        std::function<QWidget*(QWidget* parent)> makePopoverContent;
        std::function<void()> openMainWindow;
        std::function<void()> quit;
        std::function<QString(const QString& key)> text;
        // What the menu says first of an update installed silently, in the language of the moment;
        // none after any other start.
        std::function<QString()> updateNote = {};
    };

    explicit TrayController(Services services, QObject* parent = nullptr);
    ~TrayController() override;

    // Shows the tray icon; false when the desktop has no tray.
    bool install();
    bool isInstalled() const { return m_icon != nullptr; }

    // Opens the popover under the icon (at the pointer when the icon's place is unknown), or
    // closes it when it is open.
    void togglePopover();
    QWidget* popover() const { return m_popover.data(); }
    QMenu* contextMenu() const { return m_menu.get(); }
    // The icon the tray shows; null before install().
    QIcon icon() const;
    void retranslate();

private:
    void refreshIcon();

    Services m_services;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QWidget> m_popover;
};
