#pragma once

#include "Murlowe/screens/BannerFrame.h"

#include <functional>

// Asks the user to confirm the account's e-mail address and offers to send the mail again. The
// message keeps to one line, eliding the middle of a long address.
class EmailConfirmationBanner : public BannerFrame {
    Q_OBJECT
public:
    EmailConfirmationBanner(QString email, std::function<void()> onResend, QWidget* parent = nullptr);

    QString fullMessage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_email;
    std::function<void()> m_onResend;
};
