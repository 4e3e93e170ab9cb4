#pragma once

#include "Murlowe/base/UserDefaultsKeys.h"
#include "Murlowe/shell/RootRoute.h"

#include <QWidget>
#include <functional>
#include <optional>

class AuthSession;
class UserDefaults;

// The whole content of the main window: the first-run flow, the signed-in main container or the
// sign-in screen, following the onboarding flag and the sign-in state live. Each time it comes on
// screen it runs the start-up task. It asks for the shown screen's width (the flow's own, 741 for the
// others) and a height of 720, and gives the screen the height the window has, at most that: a
// window fitted to a small screen is less tall, and the screens scroll inside it.
class RootView : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*(QWidget* parent)>;

    struct Services {
        AuthSession& session;
        UserDefaults& defaults;
        ScreenFactory makeOnboarding;
        ScreenFactory makeMainContainer;
        ScreenFactory makeSignIn;
        std::function<void()> startUpTask;
    };

    static inline const QString kOnboardingFinishedKey =
        QString::fromLatin1(UserDefaultsKeys::onboardingFinished);

    explicit RootView(Services services, QWidget* parent = nullptr);

    static constexpr int kHeight = 720;

    RootScreen screen() const { return *m_shownScreen; }
    QWidget* currentWidget() const { return m_current; }
    QSize sizeHint() const override;

signals:
    // The shown screen changed (its size may have too).
    void screenChanged(RootScreen screen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void route();

    Services m_services;
    std::optional<RootScreen> m_shownScreen;
    QWidget* m_current = nullptr;
};
