/*
 * Fills one scrolling column with the help sections and passes clicks on to the services it was
 * given. build() creates the sections from localized text and runs again on an emptied column
 * after a language change, so m_faqList, m_debugSection and m_version belong to the newest build.
 * What has to outlast a rebuild is kept outside the column: m_expandedFAQ remembers the open
 * question, and m_sheet tracks the report dialog, a child of the view itself. Links and mail both
 * end in openURL(), which checks an address before handing it on.
 */
#include "Murlowe/screens/HelpView.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UpdateControlling.h"
#include "Murlowe/platform/UrlOpener.h"
#include "Murlowe/screens/ContactRow.h"
#include "Murlowe/screens/FAQRow.h"
#include "Murlowe/screens/LegalLinkRow.h"
#include "Murlowe/ui/RoundedPanel.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Widgets;

namespace {

// Makes a brush that ignores the rectangle, for places that accept a fill depending on it. hex is
// captured by value because the returned function outlives this call.
RoundedPanel::BrushMaker solid(quint32 hex)
{
    return [hex](const QRectF&) { return QBrush(colorFromHex(hex)); };
}

// The line sits in a holder whose layout insets it by 14 on both sides, while the rows around it
// keep the full width.
QWidget* divider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(14, 0, 14, 0);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    // name() writes #rrggbb, so an alpha value in the colour would not reach the style sheet.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hairline().name()));
    row->addWidget(line);
    return holder;
}

} // namespace

// scrollingColumn() gets the address of m_column and sets it, so it has to run before build(),
// which dereferences that pointer.
HelpView::HelpView(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollingColumn(this, 28, 18, &m_column));
    build();
    // Texts are fixed when the widgets are made, so a new language means building again. Without
    // clear() the new sections would be appended below the old ones.
    followLanguage(this, [this] {
        clear(m_column);
        build();
    });
}

// The order here is the order on screen, and toggleFAQ() relies on it too: it pairs the row at
// position i with item i. The id is what m_expandedFAQ stores and what ends the row's object name,
// as in help.faq.hotkey.
const QList<HelpView::FAQItem>& HelpView::faqItems()
{
    static const QList<FAQItem> items{
        {QStringLiteral("permissions"), QStringLiteral("help.faq.permissions.q"),
         QStringLiteral("help.faq.permissions.a")},
        {QStringLiteral("hotkey"), QStringLiteral("help.faq.hotkey_conflict.q"),
         QStringLiteral("help.faq.hotkey_conflict.a")},
        {QStringLiteral("quality"), QStringLiteral("help.faq.quality.q"),
         QStringLiteral("help.faq.quality.a")},
        {QStringLiteral("privacy"), QStringLiteral("help.faq.privacy.q"),
         QStringLiteral("help.faq.privacy.a")},
    };
    return items;
}

QString HelpView::privacyUrl()
{
    // The compiler joins the two adjacent literals, so MURLOWE_SITE_URL must expand to a string
    // literal, not to a variable or a call. The same holds for the other addresses below.
    return QStringLiteral(MURLOWE_SITE_URL "/privacy");
}

QString HelpView::termsUrl()
{
    return QStringLiteral(MURLOWE_SITE_URL "/terms");
}

QString HelpView::offerUrl()
{
    return QStringLiteral(MURLOWE_SITE_URL "/offer");
}

QString HelpView::supportEmail()
{
    return QStringLiteral(MURLOWE_SUPPORT_EMAIL);
}

QString HelpView::supportChatUrl()
{
    return QStringLiteral(MURLOWE_SUPPORT_CHAT_URL);
}

// Only appends, so m_column must be empty on entry. The section builders return widgets without a
// parent; adding them to the column gives them one, which then owns them.
void HelpView::build()
{
    auto* header = new QWidget();
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    headerColumn->addWidget(label(L(QStringLiteral("help.title")), 18, QFont::Bold, Theme::navy(), header));
    QLabel* subtitle =
        label(L(QStringLiteral("help.subtitle")), 12, QFont::Normal, Theme::textSecondary(), header);
    subtitle->setWordWrap(true);
    headerColumn->addWidget(subtitle);
    m_column->addWidget(header);
    m_column->addWidget(buildFAQ());
    m_column->addWidget(buildContact());
    m_column->addWidget(buildLegal());
    // Assigned on each build, null included, so hasDebugSection() does not answer from a section
    // of an earlier build.
    m_debugSection = m_services.showsDiagnostics ? buildDebug() : nullptr;
    if (m_debugSection)
        m_column->addWidget(m_debugSection);
    m_column->addSpacing(4);
    m_column->addWidget(buildFooter());
    // The closing stretch takes the spare height, which keeps the sections together at the top
    // when the window is taller than they are.
    m_column->addStretch(1);
}

QWidget* HelpView::sectionLabel(const QString& title, const QString& icon)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(symbolLabel(icon, Theme::brandBlue(), 12, row));
    QLabel* text = label(title, 11, QFont::Bold, Theme::textSecondary(), row);
    // font() returns a read-only reference, so the spacing is set on a copy that is then handed
    // back. With AbsoluteSpacing the 0.6 is in pixels, not a percentage.
    QFont font = text->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    text->setFont(font);
    layout->addWidget(text);
    layout->addStretch(1);
    return row;
}

// Reads m_expandedFAQ for each row, so the question that was open before a language change is open
// again after it.
QWidget* HelpView::buildFAQ()
{
    auto* section = new QWidget();
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        sectionLabel(L(QStringLiteral("help.faq.header")), QStringLiteral("questionmark.bubble")));
    m_faqList = new QVBoxLayout();
    m_faqList->setSpacing(8);
    for (const FAQItem& item : faqItems()) {
        auto* row = new FAQRow(
            L(item.questionKey), L(item.answerKey), m_expandedFAQ == item.id,
            [this, id = item.id] { toggleFAQ(id); }, section);
        row->setObjectName(QStringLiteral("help.faq.") + item.id);
        m_faqList->addWidget(row);
    }
    column->addLayout(m_faqList);
    return section;
}

// Keeps at most one question open: the id of the open one closes it, another id takes its place.
// With quality open, toggling hotkey remakes rows 1 and 2 and leaves 0 and 3 alone; toggling
// hotkey again remakes row 1 only. An id that matches no item just closes the open question.
void HelpView::toggleFAQ(const QString& id)
{
    // An empty optional equals no string, so when everything is closed the id passed in is opened.
    m_expandedFAQ = m_expandedFAQ == id ? std::nullopt : std::optional<QString>(id);
    // Rows carry no state of their own: they are made again for the new open question.
    for (int i = 0; i < m_faqList->count(); ++i) {
        auto* row = qobject_cast<FAQRow*>(m_faqList->itemAt(i)->widget());
        const FAQItem& item = faqItems()[i];
        // Rows already in the right state are kept, which avoids needless new widgets.
        if (!row || row->isExpanded() == (m_expandedFAQ == item.id))
            continue;
        auto* fresh = new FAQRow(
            L(item.questionKey), L(item.answerKey), m_expandedFAQ == item.id,
            [this, itemId = item.id] { toggleFAQ(itemId); }, row->parentWidget());
        fresh->setObjectName(row->objectName());
        // replaceWidget() hands back the old layout item, which the caller has to free. Deleting
        // that item leaves the row widget itself alive.
        delete m_faqList->replaceWidget(row, fresh);
        // Until the event loop deletes it, the old row is still a child of the section but no
        // longer in its layout, so it would stay visible at its old place.
        row->hide();
        row->deleteLater(); // it may be the row whose click got us here
    }
}

// The report opens a sheet within the application, while mail and chat leave it; the Destination
// argument tells each row which. Object names equal the title keys, so they stay the same in every
// language.
QWidget* HelpView::buildContact()
{
    auto* section = new QWidget();
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(sectionLabel(L(QStringLiteral("help.contact.header")), QStringLiteral("envelope")));
    auto* rows = new QVBoxLayout();
    rows->setSpacing(8);
    auto* report = new ContactRow(
        L(QStringLiteral("help.contact.report")), L(QStringLiteral("help.contact.report.subtitle")),
        QStringLiteral("exclamationmark.bubble.fill"), solid(0xDC2626), ContactRow::Destination::sheet,
        [this] { showReportSheet(); }, section);
    report->setObjectName(QStringLiteral("help.contact.report"));
    rows->addWidget(report);
    auto* mail = new ContactRow(
        L(QStringLiteral("help.contact.email")), L(QStringLiteral("help.contact.email.subtitle")),
        QStringLiteral("envelope.fill"), [](const QRectF& rect) { return QBrush(Theme::accent(rect)); },
        ContactRow::Destination::outside, [this] { openMail(supportEmail()); }, section);
    mail->setObjectName(QStringLiteral("help.contact.email"));
    rows->addWidget(mail);
    auto* chat = new ContactRow(
        L(QStringLiteral("help.contact.telegram")), L(QStringLiteral("help.contact.telegram.subtitle")),
        QStringLiteral("paperplane.fill"), solid(0x26A5E4), ContactRow::Destination::outside,
        [this] { openURL(supportChatUrl()); }, section);
    chat->setObjectName(QStringLiteral("help.contact.telegram"));
    rows->addWidget(chat);
    column->addLayout(rows);
    return section;
}

QWidget* HelpView::buildLegal()
{
    auto* section = new QWidget();
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(sectionLabel(L(QStringLiteral("help.legal.header")), QStringLiteral("doc.text")));
    auto* card = new RoundedPanel(Theme::cornerRadius, Theme::cardBackground(), Theme::hairline(), section);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    // Plain function pointers suffice because the address getters are static. Each is called at
    // the click, not while the rows are built.
    const struct {
        const char* key;
        QString (*address)();
    } links[] = {{"help.legal.privacy", &HelpView::privacyUrl},
                 {"help.legal.terms", &HelpView::termsUrl},
                 {"help.legal.offer", &HelpView::offerUrl}};
    for (const auto& link : links) {
        // A divider goes before each row except the first, so three links give five items: row,
        // divider, row, divider, row.
        if (rows->count() > 0)
            rows->addWidget(divider(card));
        const QString key = QString::fromLatin1(link.key);
        // The function pointer is captured by value, since the links array is gone once this
        // function returns.
        auto* row = new LegalLinkRow(
            L(key), [this, address = link.address] { openURL(address()); }, card);
        row->setObjectName(key);
        rows->addWidget(row);
    }
    column->addWidget(card);
    return section;
}

QWidget* HelpView::buildDebug()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("help.debug"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(sectionLabel(L(QStringLiteral("help.debug.header")), QStringLiteral("ladybug")));
    // Capturing this reference by reference binds the lambdas to the ToastCenter itself, not to
    // the local name, so they remain usable after the function returns for as long as that service
    // lives.
    ToastCenter& toasts = m_services.toasts;
    const struct {
        const char* key;
        QColor fill;
        std::function<void()> action;
    } buttons[] = {
        {"help.debug.toast_error", colorFromHex(0xDC2626),
         [&toasts] { toasts.showError(L(QStringLiteral("error.network"))); }},
        {"help.debug.toast_info", Theme::navy(),
         [&toasts] { toasts.showInfo(L(QStringLiteral("error.rate_limit"))); }},
        {"help.debug.toast_success", colorFromHex(0x16A34A),
         [&toasts] { toasts.showSuccess(L(QStringLiteral("email_confirmation.confirmed_toast"))); }},
        {"help.debug.unconfirm_email", colorFromHex(0xCA8A04), [this] { markEmail(false); }},
        {"help.debug.confirm_email", colorFromHex(0x16A34A), [this] { markEmail(true); }},
    };
    QHBoxLayout* row = nullptr;
    int index = 0;
    for (const auto& button : buttons) {
        // Starts a line of buttons at index 0 and at index 3: three for toasts, then two for the
        // e-mail state. The 3 must follow if a button is added or moved, and the 0 must stay,
        // since row is null until then.
        if (index == 0 || index == 3) {
            row = new QHBoxLayout();
            row->setSpacing(8);
            column->addLayout(row);
        }
        ++index;
        auto* widget = new QPushButton(L(QString::fromLatin1(button.key)), section);
        widget->setObjectName(QString::fromLatin1(button.key));
        widget->setCursor(Qt::PointingHandCursor);
        widget->setFont(pixelFont(11, QFont::DemiBold));
        widget->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                             "border-radius: 8px; padding: 8px 4px; }")
                                  .arg(button.fill.name()));
        // The connection keeps its own copy of the action, so the local array may go.
        connect(widget, &QPushButton::clicked, this, button.action);
        row->addWidget(widget, 1);
    }
    return section;
}

void HelpView::markEmail(bool confirmed)
{
    // Nobody signed in: nothing is marked, and no success is claimed.
    if (!m_services.session.user()) {
        m_services.toasts.showInfo(L(QStringLiteral("help.debug.no_user")));
        return;
    }
    // Marking as unconfirmed returns without a toast; only a confirmation goes on to report
    // success.
    if (!confirmed) {
        m_services.session.markEmailUnconfirmed();
        return;
    }
    m_services.session.markEmailConfirmed();
    m_services.toasts.showSuccess(L(QStringLiteral("email_confirmation.confirmed_toast")));
}

QWidget* HelpView::buildFooter()
{
    auto* footer = new QWidget();
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* check = new QPushButton(L(QStringLiteral("help.update.check")), footer);
    check->setObjectName(QStringLiteral("help.update.check"));
    check->setCursor(Qt::PointingHandCursor);
    check->setFont(pixelFont(11, QFont::Medium));
    check->setIcon(QIcon(Theme::symbol(QStringLiteral("arrow.triangle.2.circlepath"), Theme::brandBlue(), 10,
                                       devicePixelRatioF())));
    check->setIconSize(QSize(10, 10));
    QColor outline = Theme::brandBlue();
    outline.setAlphaF(0.4);
    // The outline is written as #aarrggbb because the default form drops the alpha: 0.4 becomes 66
    // in front of the six colour digits.
    check->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                       "border-radius: 13px; padding: 6px 12px; }")
            .arg(Theme::brandBlue().name(), outline.name(QColor::HexArgb)));
    UpdateControlling& updates = m_services.updates;
    connect(check, &QPushButton::clicked, this, [&updates] { updates.checkForUpdatesManually(); });
    column->addWidget(check, 0, Qt::AlignHCenter);
    m_version = label(versionText(), 10, QFont::Normal, Theme::textSecondary(), footer);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    return footer;
}

QString HelpView::versionText() const
{
    const QString version = m_services.version.isEmpty() ? QStringLiteral("0.1") : m_services.version;
    return L(QStringLiteral("help.version"), version);
}

// A call while a sheet exists does nothing. WA_DeleteOnClose destroys the sheet when it closes,
// the QPointer then becomes null by itself, and the next call can make a new one.
void HelpView::showReportSheet()
{
    if (m_sheet)
        return;
    m_sheet = new ReportIssueSheet({m_services.toasts, m_services.client}, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

// The prefix also supplies the scheme that openURL() demands; a bare mail address would be dropped
// there.
void HelpView::openMail(const QString& address)
{
    openURL(QStringLiteral("mailto:") + address);
}

// Strict parsing refuses malformed text instead of repairing it. Text without a scheme, such as a
// bare path, can still be a valid relative URL, so it needs its own test. In both cases nothing
// opens and no message appears.
void HelpView::openURL(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    m_services.urls.open(url);
}
