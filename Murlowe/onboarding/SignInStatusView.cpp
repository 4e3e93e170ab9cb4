/*
 * Shows the session's sign-in state as a title and one line of text. Each of three session signals
 * runs retranslate(), which works the line out afresh and also serves a change of language.
 * Nothing is cached but the label's text, which statusText() hands back.
 */
#include "Murlowe/onboarding/SignInStatusView.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"
#include "Murlowe/ui/WrappedLabel.h"

#include <QLabel>
#include <QVBoxLayout>

SignInStatusView::SignInStatusView(AuthSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    QVBoxLayout* column = OnboardingWidgets::pageColumn(this);
    m_title = Widgets::label({}, 22, QFont::Bold, Theme::navy(), this);
    m_status = OnboardingWidgets::centredText(13, QFont::Normal, Theme::textSecondary(), this);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addWidget(m_status);
    column->addStretch(1);
    connect(&m_session, &AuthSession::userChanged, this, &SignInStatusView::retranslate);
    connect(&m_session, &AuthSession::isAuthenticatingChanged, this, &SignInStatusView::retranslate);
    connect(&m_session, &AuthSession::lastErrorChanged, this, &SignInStatusView::retranslate);
    // The signals report later changes only, so the state at construction is read here.
    retranslate();
}

QString SignInStatusView::statusText() const
{
    return m_status->text();
}

void SignInStatusView::retranslate()
{
    m_title->setText(L(QStringLiteral("onboarding.auth.title")));
    // The order settles which state wins: being signed in hides an old error, and a running
    // attempt hides the last failure. The failure's text is shown as the session gives it.
    if (m_session.isSignedIn())
        m_status->setText(L(QStringLiteral("onboarding.auth.signed_in")));
    else if (m_session.isAuthenticating())
        m_status->setText(L(QStringLiteral("onboarding.auth.signing_in")));
    else if (m_session.lastError())
        m_status->setText(*m_session.lastError());
    else
        m_status->setText(L(QStringLiteral("onboarding.auth.waiting")));
}
