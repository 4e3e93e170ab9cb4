#pragma once

#include <QWidget>

class AuthButton;
class AuthView;
class PasswordField;
class PasswordStrengthBar;
class QLabel;
class QLineEdit;
class QPushButton;
class RequirementsList;

// The ways in under the tabs: Google, Yandex, the "or" rule and either the e-mail button or the
// e-mail form (address with its format error, password, on sign-up the strength meter and the
// rules, on sign-in the forgot-password link, the main button and "back"). It holds no state of
// its own: everything is the screen's.
class AuthProvidersBlock : public QWidget {
    Q_OBJECT
public:
    AuthProvidersBlock(AuthView& view, QWidget* parent = nullptr);

    void refresh();

    AuthButton* googleButton() const { return m_google; }
    AuthButton* yandexButton() const { return m_yandex; }
    AuthButton* emailButton() const { return m_emailButton; }
    QWidget* emailForm() const { return m_emailForm; }
    QLineEdit* emailField() const { return m_emailField; }
    QWidget* emailError() const { return m_emailError; }
    PasswordField* passwordField() const { return m_passwordField; }
    PasswordStrengthBar* strengthBar() const { return m_strength; }
    RequirementsList* requirements() const { return m_requirements; }
    QPushButton* forgotPasswordLink() const { return m_forgot; }
    AuthButton* primaryButton() const { return m_primary; }
    QPushButton* backLink() const { return m_back; }
    QLabel* unavailableNote() const { return m_unavailable; }
    QWidget* browserWait() const { return m_browserWait; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildDivider();
    QWidget* buildEmailForm();
    QWidget* buildBrowserWait();

    AuthView& m_view;
    AuthButton* m_google = nullptr;
    AuthButton* m_yandex = nullptr;
    QLabel* m_unavailable = nullptr;
    QWidget* m_browserWait = nullptr;
    QLabel* m_browserWaitText = nullptr;
    QPushButton* m_browserCancel = nullptr;
    QLabel* m_dividerText = nullptr;
    AuthButton* m_emailButton = nullptr;
    QWidget* m_emailForm = nullptr;
    QLineEdit* m_emailField = nullptr;
    QWidget* m_emailError = nullptr;
    QLabel* m_emailErrorText = nullptr;
    PasswordField* m_passwordField = nullptr;
    PasswordStrengthBar* m_strength = nullptr;
    RequirementsList* m_requirements = nullptr;
    QWidget* m_forgotRow = nullptr;
    QPushButton* m_forgot = nullptr;
    AuthButton* m_primary = nullptr;
    QPushButton* m_back = nullptr;
};
