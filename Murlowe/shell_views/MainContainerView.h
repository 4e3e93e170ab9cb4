#pragma once

#include "Murlowe/shell/AppSection.h"
#include "Murlowe/shell_views/SidebarView.h"

#include <QWidget>
#include <functional>

class QStackedWidget;
class UserDefaults;

// The signed-in main window: the sidebar beside the screen of the selected section, 741 × 720, or
// less tall where the screen is.
// The selection lives only in the user default "ui.selectedSection"; a write from anywhere shows
// that section at once. While nothing is stored there, the launch's "--section=" default shows. Each time the
// container comes on screen it asks for the local language model when smart clean-up is on.
class MainContainerView : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*(AppSection section, QWidget* parent)>;

    struct Services {
        SidebarView::Services sidebar;
        UserDefaults& defaults;
        // Shown while nothing is stored: the section a "--section=" launch argument names.
        AppSection initialSection = AppSection::home;
        // Builds the screen of a section; the container owns what it returns.
        ScreenFactory makeScreen;
        // Runs when the container comes on screen.
        std::function<void()> onShown;
    };

    static constexpr int kWidth = 741;
    static constexpr int kHeight = 720;
    static constexpr int kSidebarWidth = 200;
    static constexpr int kContentWidth = 540;

    explicit MainContainerView(Services services, QWidget* parent = nullptr);

    // The stored section, or home when the stored string names none (it is not rewritten); the
    // initial section while nothing is stored.
    AppSection selection() const;
    void select(AppSection section);

    SidebarView* sidebar() const { return m_sidebar; }
    QWidget* currentScreen() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSelection();

    Services m_services;
    SidebarView* m_sidebar = nullptr;
    QStackedWidget* m_content = nullptr;
    std::optional<AppSection> m_shown;
};
