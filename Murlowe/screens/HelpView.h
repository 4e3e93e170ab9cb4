#pragma once

#include "Murlowe/screens/ReportIssueSheet.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class AuthSession;
class QLabel;
class QVBoxLayout;
class ToastCenter;
class UpdateControlling;
class UrlOpener;

// The help section: questions and answers with one open at a time, contact (an issue report, the
// support e-mail, the support chat), the legal pages, diagnostics when started with "--debug",
// and a footer with the manual update check and the version.
class HelpView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AuthSession& session;
        ToastCenter& toasts;
        UpdateControlling& updates;
        UrlOpener& urls;
        std::function<std::shared_ptr<APIClientProtocol>()> client;
        bool showsDiagnostics = false; // started with "--debug"
        QString version;               // "0.1" when empty
    };

    struct FAQItem {
        QString id;
        QString questionKey;
        QString answerKey;
    };

    explicit HelpView(Services services, QWidget* parent = nullptr);

    static const QList<FAQItem>& faqItems();
    // The web pages and addresses fixed when the application is built.
    static QString privacyUrl();
    static QString termsUrl();
    static QString offerUrl();
    static QString supportEmail();
    static QString supportChatUrl();

    const std::optional<QString>& expandedFAQ() const { return m_expandedFAQ; }
    void toggleFAQ(const QString& id);
    bool hasDebugSection() const { return m_debugSection != nullptr; }
    QString versionText() const;
    ReportIssueSheet* reportSheet() const { return m_sheet; }
    void showReportSheet();
    void openMail(const QString& address);
    void openURL(const QString& address);

private:
    void build();
    QWidget* sectionLabel(const QString& title, const QString& icon);
    QWidget* buildFAQ();
    QWidget* buildContact();
    QWidget* buildLegal();
    QWidget* buildDebug();
    QWidget* buildFooter();
    void markEmail(bool confirmed);

    Services m_services;
    std::optional<QString> m_expandedFAQ;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_faqList = nullptr;
    QWidget* m_debugSection = nullptr;
    QLabel* m_version = nullptr;
    QPointer<ReportIssueSheet> m_sheet;
};
