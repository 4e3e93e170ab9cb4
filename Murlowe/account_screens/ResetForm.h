#pragma once

#include <QWidget>

class AuthButton;
class AuthView;
class QLabel;
class QLineEdit;
class QPushButton;

// The password-reset form: title, explanation, the address (the same text as the e-mail form's),
// the request button and the way back to sign-in. Return in the field sends nothing.
class ResetForm : public QWidget {
    Q_OBJECT
public:
    ResetForm(AuthView& view, QWidget* parent = nullptr);

    void refresh();

    QLineEdit* addressField() const { return m_address; }
    AuthButton* requestButton() const { return m_request; }
    QPushButton* backLink() const { return m_back; }

private:
    AuthView& m_view;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLineEdit* m_address = nullptr;
    AuthButton* m_request = nullptr;
    QPushButton* m_back = nullptr;
};
