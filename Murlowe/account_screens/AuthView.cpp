/*
 * Keeps the state of the sign-in screen (tab, typed address and password, open form, stage of the
 * password reset) and shows it through child blocks that call back into it. Methods that alter
 * this state end in changed(), which updates the unsaved-input mark and emits stateChanged; that
 * runs refresh(), which rewrites all the blocks. Session and language signals lead to refresh() as
 * well. Signing in is handed to the session and its outcome comes back only through those signals.
 * The language menu and the logo are fitted by hand after each refresh and resize, because both
 * depend on measured sizes.
 */
#include "Murlowe/account_screens/AuthView.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/NoServiceError.h"
#include "Murlowe/account_screens/AuthButton.h"
#include "Murlowe/account_screens/AuthProvidersBlock.h"
#include "Murlowe/account_screens/AuthWidgets.h"
#include "Murlowe/account_screens/LanguageMenuButton.h"
#include "Murlowe/account_screens/PasswordChecker.h"
#include "Murlowe/account_screens/ResetForm.h"
#include "Murlowe/account_screens/ResetSentView.h"
#include "Murlowe/base/APIClientProtocol.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/UnsavedInput.h"
#include "Murlowe/ui/Widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Includes the side margins: at full width the content gets 480 - 2 * 32 = 416 pixels.
constexpr int kColumnMaxWidth = 480;
constexpr int kLogoMaxHeight = 70;
constexpr int kMenuInset = 16;
constexpr int kBelowMenu = 8;
constexpr int kBelowPrimaryButton = 12;
constexpr int kColumnSideMargin = 32;
constexpr int kColumnVerticalMargin = 24;
constexpr double kNoServiceNoticeSeconds = 8;
} // namespace

// The reset stage is read from m_services, as the parameter has been moved from by then;
// m_services therefore has to be declared before m_resetStage. The signals are connected only
// after all the widgets exist, since refresh() uses them without checking, and the closing
// refresh() supplies the first texts.
AuthView::AuthView(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)),
      m_resetStage(initialResetStage(m_services.launchRequest))
{
    Widgets::fillBackground(*this, Theme::windowBackground());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* page = nullptr;
    m_scroll = Widgets::scrollingColumn(this, 0, 0, &page);
    outer->addWidget(m_scroll);

    auto* column = new QWidget(m_scroll->widget());
    m_column = column;
    column->setMaximumWidth(kColumnMaxWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(kColumnSideMargin, kColumnVerticalMargin, kColumnSideMargin,
                              kColumnVerticalMargin);
    stack->setSpacing(16);
    stack->addWidget(buildHeader(column));
    m_switcher = buildModeSwitcher(column);
    stack->addWidget(m_switcher);
    m_providers = new AuthProvidersBlock(*this, column);
    stack->addWidget(m_providers);
    m_resetForm = new ResetForm(*this, column);
    stack->addWidget(m_resetForm);
    m_resetSent = new ResetSentView(*this, column);
    stack->addWidget(m_resetSent);
    stack->addSpacing(12);
    m_footer = Widgets::label(QString(), 10, QFont::Normal, Theme::textSecondary(), column);
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setWordWrap(true);
    m_footer->setAlignment(Qt::AlignHCenter);
    m_footer->setContentsMargins(8, 0, 8, 0);
    stack->addWidget(m_footer);

    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // With 100 parts against 1 and 1 the column takes almost the whole width until it reaches its
    // maximum; the side stretches then share the rest. On a page 1000 wide the column gets 480 and
    // each side about 260.
    centred->addWidget(column, 100);
    centred->addStretch(1);
    page->addLayout(centred);
    page->addStretch(1);

    // On the page rather than over it: when a short window scrolls the page, the menu goes up with
    // the heading instead of lying over what comes up under it.
    m_languageMenu = new LanguageMenuButton(m_services.settings, m_scroll->widget());
    // The menu is in no layout, so placeLanguageMenu() positions it by hand, and it has to lie
    // above the column it may overlap.
    m_languageMenu->raise();
    // The page can change width without this view being resized, for instance when a scroll bar
    // appears, so resizeEvent() alone would miss it.
    m_scroll->widget()->installEventFilter(this);

    connect(this, &AuthView::stateChanged, this, &AuthView::refresh);
    followLanguage(this, &AuthView::refresh);
    connect(&m_services.settings, &AppSettings::languageChanged, m_languageMenu,
            &LanguageMenuButton::refresh);
    // A browser sign-in stops waiting when its exchange starts or when it fails.
    connect(&m_services.session, &AuthSession::isAuthenticatingChanged, this, &AuthView::refresh);
    // A successful sign-in takes the unsaved mark off, though nothing typed here has changed.
    connect(&m_services.session, &AuthSession::userChanged, this, &AuthView::markUnsaved);
    connect(&m_services.session, &AuthSession::lastErrorChanged, this, &AuthView::refresh);
    refresh();
}

// The children are still alive in this body. The base class deletes them later, when this class's
// own members, which the filter's call would use, are already destroyed.
AuthView::~AuthView()
{
    // Closing the window moves the focus out of the e-mail field after this part of the screen is
    // gone; that last blur must not reach it.
    m_providers->emailField()->removeEventFilter(m_providers);
}

// If both flags are set, the form wins.
AuthView::PasswordResetStage AuthView::initialResetStage(LaunchRequest request)
{
    if (request.resetForm)
        return PasswordResetStage::form();
    if (request.resetSent)
        return PasswordResetStage::sent(kDemoResetAddress);
    return PasswordResetStage::none();
}

// An empty address counts as valid, so that an untouched field shows no error; callers that need
// an address check for emptiness themselves.
bool AuthView::isEmailFormatValid(const QString& email)
{
    static const QRegularExpression format(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]{2,}$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    return email.isEmpty() || format.match(email).hasMatch();
}

// Signing in only needs both fields filled: "ann" with a one-letter password enables the button
// there, but not on sign-up, where the format and the password rules count too.
bool AuthView::isPrimaryEnabled(AuthMode mode, const QString& email, const QString& password)
{
    if (mode == AuthMode::Register)
        return !email.isEmpty() && isEmailFormatValid(email) && PasswordChecker::meetsMinimum(password);
    return !email.isEmpty() && !password.isEmpty();
}

QString AuthView::derivedDisplayName(const QString& email)
{
    return email.section(QLatin1Char('@'), 0, 0);
}

// No error appears during the first typing of "ann"; it shows once the field is left, and goes
// when the field is entered again.
bool AuthView::shouldShowEmailError() const
{
    return m_emailBlurred && !m_email.isEmpty() && !isEmailFormatValid(m_email);
}

// Closes the e-mail form even when the current tab is clicked again. The typed address and
// password stay and are shown when the form reopens.
void AuthView::selectTab(AuthMode mode)
{
    m_mode = mode;
    m_emailFormShown = false;
    changed();
}

void AuthView::showEmailForm()
{
    m_emailFormShown = true;
    changed();
    // In a short window (a large scale on a small screen) the opened form reaches below the edge:
    // once it is laid out, the page scrolls as far as the form's button, so the way on is in sight.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued, so it runs after refresh() and the layout work that it posted; measured at
            // once, the button would still have its old position. The form may have been closed in
            // between, hence the check. If the view is destroyed first, Qt drops the call.
            if (m_emailFormShown && m_providers->primaryButton()->isVisible())
                m_scroll->ensureWidgetVisible(m_providers->primaryButton(), 0, kBelowPrimaryButton);
        },
        Qt::QueuedConnection);
}

void AuthView::closeEmailForm()
{
    m_emailFormShown = false;
    changed();
}

// Leaves m_emailFormShown as it is, so backToSignIn() returns to the e-mail form if it was open.
void AuthView::openResetForm()
{
    setResetStage(PasswordResetStage::form());
}

void AuthView::backToSignIn()
{
    setResetStage(PasswordResetStage::none());
}

void AuthView::setResetStage(PasswordResetStage stage)
{
    m_resetStage = std::move(stage);
    changed();
}

// An equal value stops here, which spares a full refresh when nothing has changed.
void AuthView::setEmail(const QString& email)
{
    if (m_email == email)
        return;
    m_email = email;
    changed();
}

void AuthView::setPassword(const QString& password)
{
    if (m_password == password)
        return;
    m_password = password;
    changed();
}

void AuthView::togglePasswordRevealed()
{
    m_passwordRevealed = !m_passwordRevealed;
    changed();
}

// Entering the field clears the blur flag, leaving it with text sets it, and leaving it empty does
// not, so clicking through an empty field counts for nothing.
void AuthView::setEmailFocused(bool focused)
{
    if (m_emailFocused == focused)
        return;
    m_emailFocused = focused;
    if (focused)
        m_emailBlurred = false;
    else if (!m_email.isEmpty())
        m_emailBlurred = true;
    changed();
}

// The check is repeated here because the Return key in either field calls this directly. Address
// and password are passed on as typed, without trimming.
void AuthView::submitEmailAuth()
{
    if (!isPrimaryEnabled())
        return;
    if (m_mode == AuthMode::Register)
        m_services.session.registerAccount(m_email, m_password, derivedDisplayName(m_email));
    else
        m_services.session.signIn(AuthProvider::Email, m_email, m_password, std::nullopt);
}

void AuthView::signInWithGoogle()
{
    if (!m_services.service.googleSignInAvailable)
        return;
    m_services.session.signInWithGoogle();
    changed(); // the screen now offers to cancel the wait for the browser
}

void AuthView::signInWithYandex()
{
    if (!m_services.service.yandexSignInAvailable)
        return;
    m_services.session.signInWithYandex();
    changed();
}

// The session emits no signal that this class relies on for a cancel, so changed() is what makes
// the waiting row disappear.
void AuthView::cancelBrowserSignIn()
{
    m_services.session.cancelWebSignIn();
    changed();
}

// Moves to the "sent" stage only when the request succeeds; a failure leaves the form open with
// its text for another try.
void AuthView::requestPasswordReset()
{
    // The failure handler keeps this reference and may run after the view is gone, so the toast
    // centre has to outlive the request.
    ToastCenter& toasts = m_services.toasts;
    const QString address = Unicode::trimmed(m_email);
    if (address.isEmpty()) {
        toasts.showError(L(QStringLiteral("auth.reset.email_required")));
        return;
    }
    // The answer may come after the screen is gone (somebody signed in meanwhile): the notice of a
    // failure still shows, a success changes nothing.
    QPointer<AuthView> view(this);
    // The trimmed address is captured by value, so the "sent" page names the one that was asked
    // for even if the field is edited meanwhile.
    guarded(&toasts, m_services.api.forgotPassword(address))
        .then([view, address] {
            if (view)
                view->setResetStage(PasswordResetStage::sent(address));
        })
        .onFailed([&toasts](const QException& failure) {
            // The account on this computer has nothing that could mail a link: trying again cannot
            // help, so the notice says what can, and stays long enough to be read.
            if (dynamic_cast<const FailureOf<NoServiceError>*>(&failure)) {
                toasts.showError(L(QStringLiteral("auth.reset.no_service")), kNoServiceNoticeSeconds);
                return;
            }
            toasts.showError(L(QStringLiteral("auth.reset.failed")));
        });
}

void AuthView::changed()
{
    markUnsaved();
    emit stateChanged();
}

// Closing the form takes the mark off although the text is kept; reopening it sets the mark again.
// The reset form counts as well, because it works on the same m_email.
void AuthView::markUnsaved()
{
    // Once signed in, what was typed has done its work; the screen is about to go.
    const bool formOpen = m_emailFormShown || m_resetStage.kind == PasswordResetStage::Kind::Form;
    UnsavedInput::mark(*this, formOpen && !m_services.session.isSignedIn() &&
                                  (!m_email.isEmpty() || !m_password.isEmpty()));
}

// Without a logo m_logo is left unset and fitLogo() does nothing.
QWidget* AuthView::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(0, 4, 0, 0);
    stack->setSpacing(8);
    if (const std::optional<QPixmap> logo = Theme::logo()) {
        auto* image = new QLabel(header);
        image->setAlignment(Qt::AlignCenter);
        // Only a starting size: fitLogo() replaces it once the room in the window is known.
        image->setPixmap(logo->scaled(kColumnMaxWidth, kLogoMaxHeight * int(logo->devicePixelRatio()),
                                      Qt::KeepAspectRatio, Qt::SmoothTransformation));
        image->setObjectName(QStringLiteral("auth.logo"));
        stack->addWidget(image);
        m_logo = image;
    }
    QVBoxLayout* texts = AuthWidgets::heading(18, 3, header, m_title, m_subtitle);
    texts->setContentsMargins(0, 2, 0, 0);
    stack->addLayout(texts);
    return header;
}

// Buttons are appended to m_tabs in the order of allCases(); refresh() relies on that when it
// pairs them by index.
QWidget* AuthView::buildModeSwitcher(QWidget* parent)
{
    auto* switcher = new QWidget(parent);
    switcher->setObjectName(QStringLiteral("auth.switcher"));
    QColor track = Theme::hairline();
    track.setAlphaF(0.5f);
    switcher->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget so that the rule does not spread to the tabs inside it.
    // The dot in the object name has to be escaped, as it would otherwise start a class selector.
    switcher->setStyleSheet(QStringLiteral("QWidget#auth\\.switcher { background: rgba(%1, %2, %3, %4); "
                                           "border-radius: 10px; }")
                                .arg(track.red())
                                .arg(track.green())
                                .arg(track.blue())
                                .arg(track.alphaF()));
    auto* row = new QHBoxLayout(switcher);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    for (AuthMode mode : AuthModeText::allCases()) {
        auto* tab = new QPushButton(switcher);
        tab->setObjectName(mode == AuthMode::Login ? QStringLiteral("auth.tab.login")
                                                   : QStringLiteral("auth.tab.register"));
        tab->setCursor(Qt::PointingHandCursor);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(tab, &QPushButton::clicked, this, [this, mode] { selectTab(mode); });
        row->addWidget(tab, 1);
        m_tabs.append(tab);
    }
    return switcher;
}

// Safe to repeat at any time, as it derives everything from the state. The order counts: texts and
// visibility come first, then the menu's size, then its place, which may move the column's top
// margin, and last the logo, which gets whatever height is left.
void AuthView::refresh()
{
    m_title->setText(AuthModeText::title(m_mode));
    m_subtitle->setText(AuthModeText::subtitle(m_mode));
    const QList<AuthMode> modes = AuthModeText::allCases();
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const bool selected = modes[i] == m_mode;
        m_tabs[i]->setText(AuthModeText::tabLabel(modes[i]));
        m_tabs[i]->setFont(Widgets::pixelFont(12, selected ? QFont::Bold : QFont::Medium));
        m_tabs[i]->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 8px; padding: 8px 0px; "
                           "color: %1; background: %2; }")
                .arg(selected ? Theme::navy().name() : Theme::textSecondary().name(),
                     selected ? Theme::cardBackground().name() : QStringLiteral("transparent")));
    }
    const bool signingIn = m_resetStage.kind == PasswordResetStage::Kind::None;
    m_switcher->setVisible(signingIn);
    m_providers->setVisible(signingIn);
    m_resetForm->setVisible(m_resetStage.kind == PasswordResetStage::Kind::Form);
    m_resetSent->setVisible(m_resetStage.kind == PasswordResetStage::Kind::Sent);
    m_providers->refresh();
    m_resetForm->refresh();
    m_resetSent->refresh();
    m_footer->setText(L(QStringLiteral("auth.footer.terms")));
    m_languageMenu->refresh();
    // No layout resizes the menu, so it has to be fitted to its new text here, before
    // placeLanguageMenu() uses its width.
    m_languageMenu->adjustSize();
    placeLanguageMenu();
    fitLogo();
}

void AuthView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLanguageMenu();
    fitLogo();
}

// Placing the menu and fitting the logo can resize the page and lead back here. The loop ends
// because both leave the margin and the pixmap alone when they are already right.
bool AuthView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->widget() && event->type() == QEvent::Resize) {
        placeLanguageMenu();
        fitLogo();
    }
    return QWidget::eventFilter(watched, event);
}

void AuthView::placeLanguageMenu()
{
    // On a page 600 wide a menu of 120 starts at 600 - 120 - 16 = 464. A centred title of 200 ends
    // at (600 + 200) / 2 = 400, so the two are clear. At 480 the menu starts at 344 and the title
    // ends at 340, less than 8 away, so the column moves down.
    const int pageWidth = m_scroll->widget()->width();
    m_languageMenu->move(pageWidth - m_languageMenu->width() - kMenuInset, kMenuInset);
    // Where the window is little wider than the column (the first run's page), a long language name
    // reaches the centred title: the column then starts below the menu.
    const int titleRight = (pageWidth + m_title->fontMetrics().horizontalAdvance(m_title->text())) / 2;
    const bool overTitle = m_languageMenu->x() < titleRight + kBelowMenu;
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A menu 28 high at 16 has
    // its bottom at 43, and the column starts at 43 + 1 + 8 = 52.
    const int top = overTitle ? m_languageMenu->geometry().bottom() + 1 + kBelowMenu : kColumnVerticalMargin;
    QLayout* stack = m_column->layout();
    if (stack->contentsMargins().top() != top)
        stack->setContentsMargins(kColumnSideMargin, top, kColumnSideMargin, kColumnVerticalMargin);
}

// Gives the logo the height that the rest of the column leaves in the window, at most 70, and
// hides it below 32. It scales from the theme's original each time, so repeated resizing does not
// blur it.
void AuthView::fitLogo()
{
    const std::optional<QPixmap> logo = m_logo ? Theme::logo() : std::nullopt;
    if (!logo)
        return;
    constexpr int kLogoMinHeight = 32;
    // Has to equal the spacing that buildHeader() sets between the logo and the heading, or the
    // room is miscounted.
    constexpr int kLogoSpacing = 8;
    // Brings the layout up to date first, so that the size hint reflects texts and visibility
    // changed just before.
    m_column->layout()->activate();
    // A hidden logo takes no space, so the height without it comes out the same in both states and
    // the logo does not flicker in and out. isHidden() rather than isVisible(), which is false for
    // everything before the window is shown.
    const int logoTaken = m_logo->isHidden() ? 0 : m_logo->sizeHint().height() + kLogoSpacing;
    const int withoutLogo = m_column->sizeHint().height() - logoTaken;
    // With a viewport of 600 and a column of 620 that includes a logo of 70 + 8, the rest is 542
    // and the room is 600 - 542 - 8 = 50, so the logo shrinks to 50. If the rest grows to 562, the
    // room is 30 and the logo is hidden.
    const int room = m_scroll->viewport()->height() - withoutLogo - kLogoSpacing;
    const int height = std::min(kLogoMaxHeight, room);
    if (height < kLogoMinHeight) {
        m_logo->hide();
        return;
    }
    // Scaled in device pixels and then tagged with the ratio: at ratio 2 a height of 50 allows 100
    // pixel rows, drawn 50 high and sharp.
    const qreal ratio = devicePixelRatioF();
    QPixmap scaled = logo->scaled(int(kColumnMaxWidth * ratio), int(height * ratio), Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    // Setting an equal pixmap again would trigger another layout pass for nothing.
    if (m_logo->isHidden() || m_logo->pixmap().size() != scaled.size())
        m_logo->setPixmap(scaled);
    m_logo->show();
}
