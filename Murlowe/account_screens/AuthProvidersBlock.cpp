/*
 * Builds the provider buttons and the e-mail form once, with empty texts, and afterwards only
 * copies the screen's state into them. What the user does goes to a method of AuthView; where that
 * changes state, AuthView emits stateChanged and its own refresh() calls refresh() here. So no
 * handler here updates a widget's text or visibility itself. refresh() has to run once after
 * construction, before the block is seen, which AuthView's constructor sees to.
 */
#include "Murlowe/account_screens/AuthProvidersBlock.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account_screens/AuthButton.h"
#include "Murlowe/account_screens/AuthView.h"
#include "Murlowe/account_screens/AuthWidgets.h"
#include "Murlowe/account_screens/BrandIcons.h"
#include "Murlowe/account_screens/PasswordField.h"
#include "Murlowe/account_screens/PasswordStrengthBar.h"
#include "Murlowe/account_screens/RequirementsList.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QColor errorRed()
{
    return QColor::fromRgbF(0.85f, 0.27f, 0.27f);
}

// The provider is captured by value because the returned function is kept by the button and runs
// at paint time, long after this call has ended. The foreground colour it is handed goes unused.
AuthButton::Leading brand(AuthProvider provider)
{
    return [provider](QPainter& painter, const QRectF& square, const QColor&) {
        BrandIcons::paint(painter, square, provider);
    };
}

} // namespace

// The order of the addWidget() calls is the order on screen from top to bottom. The view is held
// by reference and the click handlers use it, so it has to outlive this block; as an ancestor in
// the widget tree it also owns it.
AuthProvidersBlock::AuthProvidersBlock(AuthView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    m_google = new AuthButton(QString(), AuthButton::Style::Outlined, BrandIcons::kDefaultSize,
                              brand(AuthProvider::Google), this);
    m_yandex = new AuthButton(QString(), AuthButton::Style::FilledDark, BrandIcons::kDefaultSize,
                              brand(AuthProvider::Yandex), this);
    connect(m_google, &AuthButton::clicked, this, [this] { m_view.signInWithGoogle(); });
    connect(m_yandex, &AuthButton::clicked, this, [this] { m_view.signInWithYandex(); });
    stack->addWidget(m_google);
    stack->addWidget(m_yandex);

    m_unavailable = Widgets::label(QString(), 11, QFont::Normal, Theme::textSecondary(), this);
    m_unavailable->setTextFormat(Qt::PlainText);
    m_unavailable->setWordWrap(true);
    m_unavailable->setAlignment(Qt::AlignHCenter);
    stack->addWidget(m_unavailable);
    stack->addWidget(buildBrowserWait());
    stack->addWidget(buildDivider());

    // The click handler below uses m_emailField, which buildEmailForm() sets only at the end of
    // this constructor. That works because the member is read at the click, not when the
    // connection is made.
    m_emailButton = new AuthButton(QString(), AuthButton::Style::Accent, BrandIcons::kDefaultSize,
                                   brand(AuthProvider::Email), this);
    // The button goes as the form opens, and the focus would pass on to the next control in line:
    // it goes where the user types next instead.
    connect(m_emailButton, &AuthButton::clicked, this, [this] {
        // This call runs refresh() before it returns, so the form is already shown when its field
        // takes the focus. The focus then reaches eventFilter() and clears any earlier format
        // error.
        m_view.showEmailForm();
        m_emailField->setFocus(Qt::OtherFocusReason);
    });
    stack->addWidget(m_emailButton);
    stack->addWidget(buildEmailForm());
}

// The row stays in the layout for good; refresh() shows it only while the session waits for the
// browser, and a hidden row takes up no space.
QWidget* AuthProvidersBlock::buildBrowserWait()
{
    m_browserWait = new QWidget(this);
    auto* row = new QHBoxLayout(m_browserWait);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    m_browserWaitText = Widgets::label(QString(), 11, QFont::Normal, Theme::textSecondary(), m_browserWait);
    m_browserWaitText->setWordWrap(true);
    m_browserCancel = AuthWidgets::linkButton(11, QFont::Medium, Theme::brandBlue(), m_browserWait);
    connect(m_browserCancel, &QPushButton::clicked, this, [this] { m_view.cancelBrowserSignIn(); });
    // The stretch gives all spare width to the text, which wraps, while the cancel link keeps its
    // own size.
    row->addWidget(m_browserWaitText, 1);
    row->addWidget(m_browserCancel);
    return m_browserWait;
}

QWidget* AuthProvidersBlock::buildDivider()
{
    auto* divider = new QWidget(this);
    auto* row = new QHBoxLayout(divider);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    // Called twice, once for each side of the word. Both lines get stretch 1, so they share the
    // spare width equally and the word stays in the middle in whatever language.
    auto rule = [divider] {
        auto* line = new QWidget(divider);
        line->setFixedHeight(1);
        Widgets::fillBackground(*line, Theme::hairline());
        return line;
    };
    m_dividerText = Widgets::label(QString(), 10, QFont::Medium, Theme::textSecondary(), divider);
    row->addWidget(rule(), 1);
    row->addWidget(m_dividerText);
    row->addWidget(rule(), 1);
    return divider;
}

// Everything here is a child of m_emailForm, so refresh() can show or hide the whole form with one
// call. Parts that come and go within the open form (the error, the forgot-password row) sit in
// wrapper widgets of their own, since a bare layout cannot be hidden.
QWidget* AuthProvidersBlock::buildEmailForm()
{
    m_emailForm = new QWidget(this);
    auto* stack = new QVBoxLayout(m_emailForm);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // A nested layout, so that the error sits 4 pixels under its field while the form's other
    // parts stay 8 apart.
    auto* emailBlock = new QVBoxLayout;
    emailBlock->setSpacing(4);
    m_emailField = AuthWidgets::inputField(m_emailForm);
    // QLineEdit has no signal for gaining focus, so eventFilter() watches for it. AuthView's
    // destructor takes this filter off again.
    m_emailField->installEventFilter(this);
    // textEdited rather than textChanged: it fires for the user's edits only, so the setText() in
    // refresh() does not come back here as a new edit.
    connect(m_emailField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_view.setEmail(text); });
    // Return does not pass through the main button and would work even while that is disabled;
    // submitEmailAuth() therefore checks the input itself.
    connect(m_emailField, &QLineEdit::returnPressed, this, [this] { m_view.submitEmailAuth(); });
    emailBlock->addWidget(m_emailField);
    m_emailError = new QWidget(m_emailForm);
    auto* errorRow = new QHBoxLayout(m_emailError);
    errorRow->setContentsMargins(4, 0, 4, 0);
    errorRow->setSpacing(4);
    errorRow->addWidget(
        Widgets::symbolLabel(QStringLiteral("exclamationmark.circle.fill"), errorRed(), 10, m_emailError));
    m_emailErrorText = Widgets::label(QString(), 10, QFont::Normal, errorRed(), m_emailError);
    errorRow->addWidget(m_emailErrorText, 1);
    emailBlock->addWidget(m_emailError);
    stack->addLayout(emailBlock);

    m_passwordField = new PasswordField(m_emailForm);
    // The field reports edits and the reveal toggle but does not decide on them: the view stores
    // both, and refresh() hands them back.
    connect(m_passwordField, &PasswordField::textEdited, this,
            [this](const QString& text) { m_view.setPassword(text); });
    connect(m_passwordField, &PasswordField::revealToggled, this,
            [this] { m_view.togglePasswordRevealed(); });
    connect(m_passwordField, &PasswordField::returnPressed, this, [this] { m_view.submitEmailAuth(); });
    stack->addWidget(m_passwordField);
    m_strength = new PasswordStrengthBar(m_emailForm);
    m_strength->setContentsMargins(4, 0, 4, 0);
    m_requirements = new RequirementsList(m_emailForm);
    m_requirements->setContentsMargins(4, 2, 4, 0);
    stack->addWidget(m_strength);
    stack->addWidget(m_requirements);

    m_forgotRow = new QWidget(m_emailForm);
    auto* forgotRow = new QHBoxLayout(m_forgotRow);
    forgotRow->setContentsMargins(4, 0, 4, 0);
    forgotRow->addStretch(1);
    m_forgot = AuthWidgets::linkButton(11, QFont::Medium, Theme::brandBlue(), m_forgotRow);
    connect(m_forgot, &QPushButton::clicked, this, [this] { m_view.openResetForm(); });
    forgotRow->addWidget(m_forgot);
    stack->addWidget(m_forgotRow);

    m_primary = new AuthButton(QString(), AuthButton::Style::Accent, 12,
                               AuthButton::symbol(QStringLiteral("arrow.right")), m_emailForm);
    connect(m_primary, &AuthButton::clicked, this, [this] { m_view.submitEmailAuth(); });
    stack->addWidget(m_primary);
    m_back = AuthWidgets::linkButton(11, QFont::Normal, Theme::textSecondary(), m_emailForm);
    connect(m_back, &QPushButton::clicked, this, [this] { m_view.closeEmailForm(); });
    // The alignment keeps the link at its own width; without it the layout would stretch it, and
    // its clickable area, across the form.
    stack->addWidget(m_back, 0, Qt::AlignHCenter);
    return m_emailForm;
}

// Runs before the field handles the event. The base class returns false, so the event still
// reaches the field; returning true would keep it from reacting to the focus, such as showing its
// cursor.
bool AuthProvidersBlock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_emailField && event->type() == QEvent::FocusIn)
        m_view.setEmailFocused(true);
    else if (watched == m_emailField && event->type() == QEvent::FocusOut)
        m_view.setEmailFocused(false);
    return QWidget::eventFilter(watched, event);
}

// Called for each change of state, language or session, even while the block is hidden, so it has
// to be cheap to repeat and must not disturb what the user is typing. All texts are set again each
// time, which is how a new language reaches them.
void AuthProvidersBlock::refresh()
{
    const AccountServiceState& service = m_view.services().service;
    const bool registering = m_view.mode() == AuthMode::Register;
    m_google->setText(L(QStringLiteral("auth.provider.google")));
    m_yandex->setText(L(QStringLiteral("auth.provider.yandex")));
    m_google->setEnabled(service.googleSignInAvailable);
    m_yandex->setEnabled(service.yandexSignInAvailable);
    // One note serves both buttons. With Google available and Yandex not, the note shows, the
    // Yandex button is disabled and gets the note as its tooltip, and the Google button's tooltip
    // is emptied.
    const bool anyUnavailable = !service.googleSignInAvailable || !service.yandexSignInAvailable;
    m_unavailable->setVisible(anyUnavailable);
    // Without a service no browser sign-in can work; with one, only this build's identifiers are missing.
    m_unavailable->setText(L(service.accountIsLocalOnly ? QStringLiteral("auth.provider.unavailable")
                                                        : QStringLiteral("auth.provider.not_set_up")));
    // Has to follow setEnabled() and the note's setText() above, as it reads both.
    for (AuthButton* button : {m_google, m_yandex})
        button->setToolTip(button->isEnabled() ? QString() : m_unavailable->text());

    m_browserWait->setVisible(m_view.services().session.isWaitingForBrowser());
    m_browserWaitText->setText(L(QStringLiteral("auth.browser.waiting")));
    m_browserCancel->setText(L(QStringLiteral("common.cancel")));
    m_dividerText->setText(L(QStringLiteral("auth.divider.or")));

    m_emailButton->setText(AuthModeText::emailButtonTitle(m_view.mode()));
    m_emailButton->setVisible(!m_view.isEmailFormShown());
    m_emailForm->setVisible(m_view.isEmailFormShown());

    // While the user types, the two are already equal and the field is left alone. Setting the
    // text regardless would move the cursor to the end and drop the undo history, so a letter
    // typed in the middle would throw the cursor out of place.
    if (m_emailField->text() != m_view.email())
        m_emailField->setText(m_view.email());
    m_emailField->setPlaceholderText(L(QStringLiteral("auth.field.email")));
    m_emailField->setAccessibleName(m_emailField->placeholderText());
    m_emailError->setVisible(m_view.shouldShowEmailError());
    m_emailErrorText->setText(L(QStringLiteral("auth.field.email.invalid")));

    m_passwordField->setPlaceholder(L(QStringLiteral("auth.field.password")));
    m_passwordField->setText(m_view.password());
    m_passwordField->setRevealed(m_view.isPasswordRevealed());
    m_strength->setVisible(registering);
    // The meter and the rules follow the password on the sign-in tab too, where they are hidden,
    // so they are right as soon as the user switches to sign-up.
    m_strength->setStrength(PasswordChecker::strength(m_view.password()));
    m_strength->update();
    m_requirements->setVisible(registering);
    m_requirements->setPassword(m_view.password());

    m_forgotRow->setVisible(!registering);
    m_forgot->setText(L(QStringLiteral("auth.forgot_password.link")));
    m_primary->setText(AuthModeText::primaryEmailTitle(m_view.mode()));
    // Recomputed from mode, address and password, so each keystroke can turn the button on or off.
    m_primary->setEnabled(m_view.isPrimaryEnabled());
    m_back->setText(L(QStringLiteral("common.back")));
}
