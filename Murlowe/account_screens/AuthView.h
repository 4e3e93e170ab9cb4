#pragma once

#include "Murlowe/account_screens/AccountServiceState.h"
#include "Murlowe/account_screens/AuthMode.h"
#include "Murlowe/base/SettingsEnums.h"

#include <QStringList>
#include <QWidget>

class APIClientProtocol;
class AppSettings;
class AuthProvidersBlock;
class AuthSession;
class LanguageMenuButton;
class QLabel;
class QPushButton;
class QScrollArea;
class ResetForm;
class ResetSentView;
class ToastCenter;

// The sign-in screen: header, sign-in/sign-up tabs, the ways in (browser sign-ins and the e-mail
// form), the password reset, footer and the interface-language menu. It holds the whole state of
// the screen; its blocks read and change it through this class and redraw on stateChanged(). The
// screen never looks at the outcome of a sign-in: its parent replaces it once somebody is signed in.
class AuthView : public QWidget {
    Q_OBJECT
public:
    struct PasswordResetStage {
        enum class Kind { None, Form, Sent };
        Kind kind = Kind::None;
        QString recipient; // for Sent

        static PasswordResetStage none() { return {}; }
        static PasswordResetStage form() { return {Kind::Form, {}}; }
        static PasswordResetStage sent(QString recipient) { return {Kind::Sent, std::move(recipient)}; }
        bool operator==(const PasswordResetStage& other) const = default;
    };

    // What the command line asked of the reset screens ("--reset-form", "--reset-sent").
    struct LaunchRequest {
        bool resetForm = false;
        bool resetSent = false;
    };

    struct Services {
        AuthSession& session;
        APIClientProtocol& api; // the reset request goes to the client directly: it signs nobody in
        ToastCenter& toasts;
        AppSettings& settings;
        AccountServiceState service = {};
        LaunchRequest launchRequest = {};
    };

    static inline const QString kDemoResetAddress = QStringLiteral("name@example.com");

    explicit AuthView(Services services, QWidget* parent = nullptr);
    ~AuthView() override;

    // "--reset-form" opens the reset form, "--reset-sent" the confirmation; the form wins.
    static PasswordResetStage initialResetStage(LaunchRequest request);
    // Empty, or something@domain.tld without blanks; letters of any script.
    static bool isEmailFormatValid(const QString& email);
    static bool isPrimaryEnabled(AuthMode mode, const QString& email, const QString& password);
    // The part of the address before its first "@".
    static QString derivedDisplayName(const QString& email);

    AuthMode mode() const { return m_mode; }
    bool isEmailFormShown() const { return m_emailFormShown; }
    const PasswordResetStage& resetStage() const { return m_resetStage; }
    const QString& email() const { return m_email; }
    const QString& password() const { return m_password; }
    bool isPasswordRevealed() const { return m_passwordRevealed; }
    bool emailBlurred() const { return m_emailBlurred; }
    bool shouldShowEmailError() const;
    bool isPrimaryEnabled() const { return isPrimaryEnabled(m_mode, m_email, m_password); }
    const Services& services() const { return m_services; }

    // A tab click: also closes the e-mail form.
    void selectTab(AuthMode mode);
    void showEmailForm();
    void closeEmailForm();
    void openResetForm();
    void backToSignIn();
    void setEmail(const QString& email);
    void setPassword(const QString& password);
    void togglePasswordRevealed();
    // Leaving a non-empty e-mail field arms the format error; entering it disarms it.
    void setEmailFocused(bool focused);

    void submitEmailAuth();
    void signInWithGoogle();
    void signInWithYandex();
    void cancelBrowserSignIn();
    // Sends the trimmed address; blank gives a notice and sends nothing.
    void requestPasswordReset();

    AuthProvidersBlock* providersBlock() const { return m_providers; }
    ResetForm* resetForm() const { return m_resetForm; }
    ResetSentView* resetSentView() const { return m_resetSent; }
    LanguageMenuButton* languageMenu() const { return m_languageMenu; }

signals:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildModeSwitcher(QWidget* parent);
    void setResetStage(PasswordResetStage stage);
    void changed();
    // A typed address or password would be lost by a restart until it has signed somebody in.
    void markUnsaved();
    void refresh();
    // The logo takes what height the page leaves, up to its own; below a small size it steps aside,
    // so a short window (the first run's frame, a large scale) does not cut the form or the terms.
    void placeLanguageMenu();
    void fitLogo();

    Services m_services;
    AuthMode m_mode = AuthMode::Login;
    bool m_emailFormShown = false;
    PasswordResetStage m_resetStage;
    QString m_email;
    QString m_password;
    bool m_passwordRevealed = false;
    bool m_emailFocused = false;
    bool m_emailBlurred = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_switcher = nullptr;
    QList<QPushButton*> m_tabs;
    AuthProvidersBlock* m_providers = nullptr;
    ResetForm* m_resetForm = nullptr;
    ResetSentView* m_resetSent = nullptr;
    QLabel* m_footer = nullptr;
    LanguageMenuButton* m_languageMenu = nullptr;
};

// The name the app shell places.
using SignInView = AuthView;
