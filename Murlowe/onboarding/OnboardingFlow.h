#pragma once

#include "Murlowe/base/UserDefaultsKeys.h"
#include "Murlowe/onboarding/BootstrapView.h"
#include "Murlowe/onboarding/OnboardingStep.h"
#include "Murlowe/onboarding/PermissionsView.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AppSettings;
class AuthSession;
class BackButton;
class HotkeyManager;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class StepProgressBar;
class UserDefaults;

// The first-run flow: welcome, sign-in, model preparation, permissions and the push-to-talk
// hotkey, one page at a time under a back button and five progress capsules. Its whole state is
// two user-defaults entries, so it resumes where it was after the window closes or the app
// restarts. Finishing sets "hasFinishedOnboarding", which the app shell watches to leave the flow
// and arm the hotkeys. Main thread.
class OnboardingFlow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AppSettings& settings;
        UserDefaults& defaults;
        AuthSession& session;
        BootstrapView::Services bootstrap;
        PermissionsView::Services permissions;
        // The hotkeys, followed where the desktop binds them; none: keys recorded here, as on X11.
        HotkeyManager* hotkeys = nullptr;
        // The sign-in screen, made anew each time the sign-in step shows; without it the step
        // shows the session's state.
        std::function<QWidget*(QWidget* parent)> signInView;
    };

    static inline const QString kStepKey = QStringLiteral("onboarding.step");
    static inline const QString kFinishedKey = QString::fromLatin1(UserDefaultsKeys::onboardingFinished);
    static constexpr int kStepAnimationMs = 220;

    explicit OnboardingFlow(Services services, QWidget* parent = nullptr);
    ~OnboardingFlow() override;

    // The stored step; anything missing or outside 0 … 4 reads as welcome.
    OnboardingStep step() const;
    bool hasFinishedOnboarding() const;

    // The next step; from the hotkey step, finish().
    void advance();
    // Sets the flag, then stores the welcome step.
    void finish();
    // The previous step, signing the user out when that is the sign-in step.
    void goBack();
    // A signed-in user on welcome or sign-in goes on to model preparation. Runs whenever the flow
    // comes into view.
    void skipAuthIfAlreadySignedIn();

    QWidget* currentView() const { return m_view; }
    OnboardingStep shownStep() const { return m_shownStep; }
    bool isBackShown() const;
    int filledCapsules() const;
    QWidget* progressBar() const;
    QSize sizeHint() const override;

signals:
    // After "hasFinishedOnboarding" was set.
    void finished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void storeStep(int rawStep);
    // The continue action of a step's page: acts only while that step is still the current one.
    std::function<void()> continueFrom(OnboardingStep step);
    void sessionChanged();
    void showStep();
    void placePage();
    QWidget* makeView(OnboardingStep step);
    void retranslate();

    Services m_services;
    StepProgressBar* m_progress = nullptr;
    BackButton* m_back = nullptr;
    QVBoxLayout* m_stage = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_view;
    std::function<void()> m_retranslateView;
    OnboardingStep m_shownStep = OnboardingStep::welcome;
    bool m_wasSignedIn = false;
    QVariantAnimation* m_transition = nullptr;
};
