#pragma once

#include <QWidget>

class AuthSession;
class QLabel;

// What the sign-in step shows when no sign-in screen was handed to the flow: the session's state
// (waiting, signing in, the last failure), kept current from the session's own signals.
class SignInStatusView : public QWidget {
    Q_OBJECT
public:
    explicit SignInStatusView(AuthSession& session, QWidget* parent = nullptr);

    void retranslate();
    QString statusText() const;

private:
    AuthSession& m_session;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
};
