#include "Murlowe/shell_views/RootView.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/shell_views/MainContainerView.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QShowEvent>
#include <QVBoxLayout>

RootView::RootView(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Widgets::fillBackground(*this, Theme::windowBackground());

    connect(&m_services.session, &AuthSession::userChanged, this, &RootView::route);
    connect(&m_services.defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == kOnboardingFinishedKey)
            route();
    });
    route();
}

void RootView::route()
{
    const RootScreen wanted =
        rootScreen(m_services.defaults.boolValue(kOnboardingFinishedKey), m_services.session.isSignedIn());
    if (m_shownScreen == wanted)
        return;
    m_shownScreen = wanted;
    if (m_current) {
        // Hidden at once, not at its deferred delete: what a screen runs while shown (the home
        // screen's permission watch) ends before the next screen starts its own.
        m_current->hide();
        layout()->removeWidget(m_current);
        m_current->deleteLater();
    }
    switch (wanted) {
    case RootScreen::onboarding:
        m_current = m_services.makeOnboarding(this);
        break;
    case RootScreen::mainContainer:
        m_current = m_services.makeMainContainer(this);
        break;
    case RootScreen::signIn:
        m_current = m_services.makeSignIn(this);
        break;
    }
    // The flow keeps a width of its own; the other screens are the main window's width.
    if (wanted != RootScreen::onboarding)
        m_current->setFixedWidth(MainContainerView::kWidth);
    m_current->setMaximumHeight(kHeight);
    layout()->addWidget(m_current);
    m_current->show();
    updateGeometry();
    emit screenChanged(wanted);
}

QSize RootView::sizeHint() const
{
    return {m_current ? m_current->maximumWidth() : MainContainerView::kWidth, kHeight};
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && m_services.startUpTask)
        m_services.startUpTask();
}
