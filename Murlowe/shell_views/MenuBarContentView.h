#pragma once

#include <QWidget>
#include <functional>

class AppSettings;
class AuthSession;
class DictationStatusRow;
class QLabel;
class QToolButton;
class Switch;

// The tray popover's content (also the whole of the "Menu Bar Preview" window): name, dictation
// status and switch, the recording mode and recognition language menus, after an update installed
// silently the version it brought, open and quit. Every control writes straight into AppSettings;
// it keeps no state of its own.
class MenuBarContentView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AppSettings& settings;
        AuthSession& session;
        std::function<void()> openMainWindow;
        std::function<void()> quit;
        // What the popover says of an update installed silently, in the language of the moment;
        // none after any other start.
        std::function<QString()> updateNote = {};
    };

    static constexpr int kWidth = 296;

    explicit MenuBarContentView(Services services, QWidget* parent = nullptr);

    DictationStatusRow* statusRow() const { return m_status; }
    Switch* dictationSwitch() const { return m_switch; }
    QToolButton* modeChip() const { return m_modeChip; }
    QToolButton* languageChip() const { return m_languageChip; }
    QWidget* openButton() const { return m_open; }
    QWidget* quitButton() const { return m_quit; }
    // The line that names the version a silent update brought; null after any other start.
    QLabel* updateNote() const { return m_updateNote; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildMenus();

    Services m_services;
    DictationStatusRow* m_status = nullptr;
    Switch* m_switch = nullptr;
    QLabel* m_modeTitle = nullptr;
    QLabel* m_languageTitle = nullptr;
    QToolButton* m_modeChip = nullptr;
    QToolButton* m_languageChip = nullptr;
    QWidget* m_open = nullptr;
    QWidget* m_quit = nullptr;
    QLabel* m_openText = nullptr;
    QLabel* m_quitText = nullptr;
    QLabel* m_updateNote = nullptr;
};
