#include "Murlowe/onboarding/OnboardingFlow.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/onboarding/BackButton.h"
#include "Murlowe/onboarding/HotkeyOnboardingView.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/SignInStatusView.h"
#include "Murlowe/onboarding/StepProgressBar.h"
#include "Murlowe/onboarding/WelcomeView.h"
#include "Murlowe/ui/KeyboardFocus.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int kArrivalOffset = 40; // how far from the trailing edge a page slides in
} // namespace

OnboardingFlow::OnboardingFlow(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_wasSignedIn(m_services.session.isSignedIn())
{
    // Less tall only where the window must be; the page scrolls then.
    setFixedWidth(OnboardingWidgets::kPageWidth);
    setMaximumHeight(OnboardingWidgets::kPageHeight);
    Widgets::fillBackground(*this, Theme::windowBackground());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QHBoxLayout;
    topBar->setContentsMargins(24, 48, 24, 6);
    topBar->setSpacing(12);
    auto* backSlot = new QWidget(this);
    backSlot->setFixedSize(24, 24);
    m_back = new BackButton(backSlot);
    connect(m_back, &BackButton::clicked, this, &OnboardingFlow::goBack);
    m_progress = new StepProgressBar(this);
    topBar->addWidget(backSlot);
    topBar->addWidget(m_progress, 1, Qt::AlignVCenter);
    // An empty slot the size of the back button's keeps the bar centred over the page.
    auto* balance = new QWidget(this);
    balance->setFixedSize(backSlot->size());
    topBar->addWidget(balance);
    column->addLayout(topBar);

    auto* stage = new QWidget(this);
    m_stage = new QVBoxLayout(stage);
    m_stage->setContentsMargins(0, 0, 0, 0);
    m_stage->setSpacing(0);
    // A page taller than the frame (long translations, every permission explained, a short window)
    // scrolls inside it rather than being squeezed; none is wider than the frame.
    m_scroll = new QScrollArea(stage);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The pages keep their width: the frame grows by the scroll bar while the page scrolls.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        const int bar = maximum > 0 ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
        setFixedWidth(OnboardingWidgets::kPageWidth + bar);
    });
    m_scroll->viewport()->setAutoFillBackground(false);
    m_stage->addWidget(m_scroll);
    column->addWidget(stage, 1);

    m_transition = new QVariantAnimation(this);
    m_transition->setDuration(kStepAnimationMs);
    m_transition->setEasingCurve(QEasingCurve::InOutQuad);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        m_stage->setContentsMargins(int((1.0 - t) * kArrivalOffset), 0, 0, 0);
        if (m_view)
            if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_view->graphicsEffect()))
                fade->setOpacity(t);
    });
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        m_stage->setContentsMargins(0, 0, 0, 0);
        // An opacity effect renders the page offscreen; once it is fully there, draw it directly.
        if (m_view)
            m_view->setGraphicsEffect(nullptr);
    });

    connect(&m_services.defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == kStepKey && step() != m_shownStep)
            showStep();
    });
    connect(&m_services.session, &AuthSession::userChanged, this, &OnboardingFlow::sessionChanged);
    followLanguage(this, &OnboardingFlow::retranslate);

    m_shownStep = step();
    m_view = makeView(m_shownStep);
    placePage();
    retranslate();
    KeyboardFocus::focusDefault(*m_view);
}

OnboardingFlow::~OnboardingFlow() = default;

QSize OnboardingFlow::sizeHint() const
{
    return {maximumWidth(), OnboardingWidgets::kPageHeight};
}

OnboardingStep OnboardingFlow::step() const
{
    bool isNumber = false;
    const long long raw = m_services.defaults.value(kStepKey).toLongLong(&isNumber);
    return OnboardingSteps::fromRaw(isNumber ? raw : 0).value_or(OnboardingStep::welcome);
}

bool OnboardingFlow::hasFinishedOnboarding() const
{
    return m_services.defaults.boolValue(kFinishedKey);
}

void OnboardingFlow::advance()
{
    const std::optional<OnboardingStep> next =
        OnboardingSteps::fromRaw(OnboardingSteps::rawValue(step()) + 1);
    if (!next) {
        finish();
        return;
    }
    storeStep(OnboardingSteps::rawValue(*next));
}

void OnboardingFlow::finish()
{
    m_services.defaults.setValue(kFinishedKey, true);
    m_services.defaults.setValue(kStepKey, OnboardingSteps::rawValue(OnboardingStep::welcome));
    emit finished();
}

void OnboardingFlow::goBack()
{
    const int target = OnboardingSteps::rawValue(step()) - 1;
    if (target < 0)
        return;
    if (target == OnboardingSteps::rawValue(OnboardingStep::auth) && m_services.session.isSignedIn())
        m_services.session.signOut();
    storeStep(target);
}

void OnboardingFlow::skipAuthIfAlreadySignedIn()
{
    if (m_services.session.isSignedIn() &&
        OnboardingSteps::rawValue(step()) <= OnboardingSteps::rawValue(OnboardingStep::auth))
        storeStep(OnboardingSteps::rawValue(OnboardingStep::bootstrap));
}

bool OnboardingFlow::isBackShown() const
{
    return m_back->isVisibleTo(this);
}

QWidget* OnboardingFlow::progressBar() const
{
    return m_progress;
}

int OnboardingFlow::filledCapsules() const
{
    return m_progress->filledCount();
}

void OnboardingFlow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    skipAuthIfAlreadySignedIn();
}

void OnboardingFlow::storeStep(int rawStep)
{
    // A signed-in user has nothing to do on the sign-in step, however the flow got there (a
    // sign-in that ended after going back to the welcome page, say): it would wait there forever.
    if (rawStep == OnboardingSteps::rawValue(OnboardingStep::auth) && m_services.session.isSignedIn())
        rawStep = OnboardingSteps::rawValue(OnboardingStep::bootstrap);
    m_services.defaults.setValue(kStepKey, rawStep);
}

std::function<void()> OnboardingFlow::continueFrom(OnboardingStep from)
{
    // A page may report late (a timer, a download that ends after the user went back); it moves
    // the flow only while its own step is the current one.
    return [this, from] {
        if (step() != from)
            return;
        if (from == OnboardingStep::hotkey)
            finish();
        else
            advance();
    };
}

void OnboardingFlow::sessionChanged()
{
    const bool signedIn = m_services.session.isSignedIn();
    const bool turnedTrue = signedIn && !m_wasSignedIn;
    m_wasSignedIn = signedIn;
    if (turnedTrue && step() == OnboardingStep::auth)
        advance();
}

void OnboardingFlow::showStep()
{
    // The page that asked for the change may still be inside its own signal: it goes later.
    if (QWidget* leaving = m_scroll->takeWidget()) {
        leaving->hide();
        leaving->deleteLater();
    }
    m_shownStep = step();
    m_view = makeView(m_shownStep);
    auto* fade = new QGraphicsOpacityEffect(m_view);
    fade->setOpacity(0.0);
    m_view->setGraphicsEffect(fade);
    placePage();
    retranslate();
    KeyboardFocus::focusDefault(*m_view);
    m_transition->stop();
    m_transition->start();
}

void OnboardingFlow::placePage()
{
    m_scroll->setWidget(m_view);
    // The scroll area has the page paint its own background, which is the toolkit's grey, not the
    // flow's page colour: the page lets the flow's colour show through instead.
    m_view->setAutoFillBackground(false);
}

QWidget* OnboardingFlow::makeView(OnboardingStep current)
{
    m_retranslateView = {};
    switch (current) {
    case OnboardingStep::welcome: {
        auto* view = new WelcomeView(continueFrom(current), this);
        m_retranslateView = [view] { view->retranslate(); };
        return view;
    }
    case OnboardingStep::auth: {
        // The sign-in screen fits the frame's width and scrolls up and down inside itself.
        if (m_services.signInView)
            return m_services.signInView(m_scroll);
        auto* view = new SignInStatusView(m_services.session, this);
        m_retranslateView = [view] { view->retranslate(); };
        return view;
    }
    case OnboardingStep::bootstrap: {
        auto* view = new BootstrapView(m_services.bootstrap, continueFrom(current), this);
        m_retranslateView = [view] { view->retranslate(); };
        return view;
    }
    case OnboardingStep::permissions: {
        auto* view = new PermissionsView(m_services.permissions, continueFrom(current), this);
        m_retranslateView = [view] { view->retranslate(); };
        return view;
    }
    case OnboardingStep::hotkey:
        break;
    }
    auto* view = new HotkeyOnboardingView(m_services.settings, continueFrom(OnboardingStep::hotkey),
                                          m_services.hotkeys, this);
    m_retranslateView = [view] { view->retranslate(); };
    return view;
}

void OnboardingFlow::retranslate()
{
    m_back->setToolTip(L(QStringLiteral("common.back")));
    m_back->setAccessibleName(L(QStringLiteral("common.back")));
    m_back->setVisible(m_shownStep != OnboardingStep::welcome);
    m_progress->setCurrent(OnboardingSteps::rawValue(m_shownStep));
    if (m_retranslateView)
        m_retranslateView();
}
