/*
 * Builds the form once in the constructor and words it later: heading, field, request button and
 * back link are laid out without text, and refresh() fills them in, so it has to run before the
 * form is shown and again to take up another language. What the user types goes to AuthView at
 * once and refresh() reads it back from there, so the view holds the address and the field only
 * mirrors it.
 */
#include "Murlowe/account_screens/ResetForm.h"

#include "Murlowe/account_screens/AuthButton.h"
#include "Murlowe/account_screens/AuthView.h"
#include "Murlowe/account_screens/AuthWidgets.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ResetForm::ResetForm(AuthView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addLayout(AuthWidgets::heading(17, 6, this, m_title, m_subtitle));

    m_address = AuthWidgets::inputField(this);
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) { m_view.setEmail(text); });
    stack->addWidget(m_address);
    m_request = new AuthButton(QString(), AuthButton::Style::Accent, 13,
                               AuthButton::symbol(QStringLiteral("envelope.fill")), this);
    connect(m_request, &AuthButton::clicked, this, [this] { m_view.requestPasswordReset(); });
    stack->addWidget(m_request);
    m_back = AuthWidgets::linkButton(11, QFont::Normal, Theme::textSecondary(), this);
    connect(m_back, &QPushButton::clicked, this, [this] { m_view.backToSignIn(); });
    stack->addWidget(m_back, 0, Qt::AlignHCenter);
}

void ResetForm::refresh()
{
    m_title->setText(L(QStringLiteral("auth.reset.title")));
    m_subtitle->setText(L(QStringLiteral("auth.reset.subtitle")));
    // setText() sends the cursor to the end, so an unchanged address is left alone; it emits no
    // textEdited, so nothing is written back to the view.
    if (m_address->text() != m_view.email())
        m_address->setText(m_view.email());
    m_address->setPlaceholderText(L(QStringLiteral("auth.field.email")));
    m_address->setAccessibleName(m_address->placeholderText());
    m_request->setText(L(QStringLiteral("auth.reset.cta")));
    m_back->setText(L(QStringLiteral("auth.reset.back_to_login")));
}
