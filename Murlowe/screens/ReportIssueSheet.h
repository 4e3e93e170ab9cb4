#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class APIClientProtocol;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class ToastCenter;

// The sheet in which the user writes a problem report. One press of Send with a non-blank text
// sends one report through the service client; a notice tells the outcome (also that nothing could
// receive it, where no service is configured), and only success closes the sheet. The answer to a
// report reaches only the sheet that sent it, and only while it is open.
class ReportIssueSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        ToastCenter& toasts;
        // The app-wide client, taken when Send is pressed.
        std::function<std::shared_ptr<APIClientProtocol>()> client;
    };

    static constexpr qsizetype kMaxLength = 4000; // user-perceived characters

    explicit ReportIssueSheet(Services services, QWidget* parent = nullptr);

    // The text trimmed of blanks and line breaks at both ends, cut to its first `maxLength`
    // user-perceived characters.
    static QString message(const QString& typed, qsizetype maxLength = kMaxLength);

    QString text() const;
    void setText(const QString& text);
    bool isSending() const { return m_sending; }
    bool canSend() const;
    bool isPlaceholderShown() const;
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }

    void send();

protected:
    void done(int result) override;

private:
    void setSending(bool sending);
    void refresh();
    void retranslate();

    Services m_services;
    bool m_sending = false;
    // Changes whenever the sheet is dismissed, so a late answer leaves a dismissed sheet alone.
    quint64 m_presentation = 0;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_placeholder = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_send = nullptr;
};
