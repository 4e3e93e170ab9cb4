#pragma once

#include "Murlowe/app/RootRoute.h"

#include <QWidget>
#include <functional>
#include <optional>

class AuthSession;
class UserDefaults;

// The whole content of the main window: the first-run flow, the signed-in main container or the
// sign-in screen, following the onboarding flag and the sign-in state live. Each time it comes on
// screen it runs the start-up task.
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

    static inline const QString kOnboardingFinishedKey = QStringLiteral("hasFinishedOnboarding");

    explicit RootView(Services services, QWidget* parent = nullptr);

    RootScreen screen() const { return *m_shownScreen; }
    QWidget* currentWidget() const { return m_current; }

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
