#pragma once

#include <QWidget>

class AuthButton;
class AuthView;
class QLabel;

// The confirmation after a reset mail was requested: a badge, the address it went to and the way
// back to sign-in.
class ResetSentView : public QWidget {
    Q_OBJECT
public:
    ResetSentView(AuthView& view, QWidget* parent = nullptr);

    void refresh();

    QLabel* subtitle() const { return m_subtitle; }
    AuthButton* backButton() const { return m_back; }

private:
    AuthView& m_view;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    AuthButton* m_back = nullptr;
};
