/*
 * Builds the account page as a column of cards and throws it away for a new one whenever the user,
 * the dictation history or the language changes. No card updates itself: rebuild reads the
 * session, passes the user to the card builders, and they read the figures and texts of that
 * moment. The profile editor and the sign-out alert are children of the view rather than of the
 * column, so they are not part of what a rebuild clears. Both are held by QPointer, which also
 * serves as the test for one being open already.
 */
#include "Murlowe/account_screens/AccountView.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account_screens/BrandIcons.h"
#include "Murlowe/account_screens/ProfileEditSheet.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/UserStats.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/ui/AvatarView.h"
#include "Murlowe/ui/CardFrame.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 64;

QColor signOutColor()
{
    return colorFromHex(0xC2410C);
}

// Names and e-mail addresses pass through here. A QLabel guesses the format by default, so
// PlainText is set to show text such as "<b>Ann</b>" literally.
QLabel* plainLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                   QWidget* parent)
{
    QLabel* label = Widgets::label(text, pixelSize, weight, color, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The sign-in provider on a small capsule: its mark and its name.
class ProviderBadge : public QWidget {
public:
    ProviderBadge(AuthProvider provider, QWidget* parent)
        : QWidget(parent), m_provider(provider), m_text(AccountView::providerLabel(provider))
    {
        // The font comes before the size, since sizeHint measures the text with the widget's
        // current font.
        setFont(Widgets::pixelFont(10, QFont::DemiBold));
        setFixedSize(sizeHint());
        setObjectName(QStringLiteral("account.provider"));
        setAccessibleName(m_text);
    }

    QSize sizeHint() const override
    {
        // From the left: margin 8, mark 10, gap 6, text, margin 8. A text 40 wide gives 72. The
        // height is the taller of mark and text plus 3 above and below. paintEvent repeats these
        // offsets, so change them together.
        const QFontMetrics metrics(font());
        return {8 + kMark + 6 + metrics.horizontalAdvance(m_text) + 8, std::max(kMark, metrics.height()) + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so that the 1-pixel outline, centred on the path, stays
        // inside the widget.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Theme::hairline(), 1));
        painter.setBrush(Theme::windowBackground());
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        BrandIcons::paint(painter, QRectF(8, (height() - kMark) / 2.0, kMark, kMark), m_provider,
                          Theme::textSecondary(), Theme::windowBackground());
        painter.setPen(Theme::textSecondary());
        painter.setFont(font());
        // The rectangle reaches past the right edge on purpose of simplicity: the text is
        // left-aligned and sizeHint has already made room for it.
        painter.drawText(QRect(8 + kMark + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_text);
    }

private:
    static constexpr int kMark = 10;
    AuthProvider m_provider;
    QString m_text;
};

// "Edit profile" on a white capsule with a blue outline once the profile is complete; "Fill in
// profile" on a light-blue gradient before.
class ProfileButton : public QAbstractButton {
public:
    // Text and font must be in place before setFixedSize, because sizeHint reads both. The state
    // is fixed for the button's life; a profile that becomes complete gets a new button from the
    // next rebuild.
    ProfileButton(bool complete, QWidget* parent) : QAbstractButton(parent), m_complete(complete)
    {
        setText(
            L(complete ? QStringLiteral("account.profile.edit") : QStringLiteral("account.profile.fill")));
        setFont(Widgets::pixelFont(12, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("account.profileButton"));
        setProperty("complete", complete);
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Margin 14, symbol 11, gap 6, text, margin 14: a text 60 wide gives 105. paintEvent
        // places the symbol and the text at the same offsets.
        return {14 + kSymbol + 6 + metrics.horizontalAdvance(text()) + 14, metrics.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        // White suits the gradient of the incomplete state; the white capsule below replaces it
        // with a darker colour. Symbol and text both use the result.
        QColor foreground = Qt::white;
        if (m_complete) {
            painter.fillPath(path, Qt::white);
            painter.setPen(QPen(Theme::brandBlue(), 1));
            painter.drawPath(path);
            foreground = Theme::textSecondary();
        } else {
            QLinearGradient fill(capsule.topLeft(), capsule.bottomRight());
            fill.setColorAt(0, colorFromHex(0x6FB1F2));
            fill.setColorAt(1, colorFromHex(0xA6D2FB));
            painter.fillPath(path, fill);
        }
        const QString symbol = m_complete ? QStringLiteral("pencil") : QStringLiteral("plus");
        // The device pixel ratio is passed along so that the symbol is rendered for the screen's
        // scale and not enlarged from a 1x image.
        painter.drawPixmap(QRect(14, (height() - kSymbol) / 2, kSymbol, kSymbol),
                           Theme::symbol(symbol, foreground, kSymbol, devicePixelRatioF()));
        painter.setPen(foreground);
        painter.setFont(font());
        painter.drawText(QRect(14 + kSymbol + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

private:
    static constexpr int kSymbol = 11;
    bool m_complete;
};

// The object name goes to the figure, not to the row, so looking it up yields the label that holds
// the value. The stretch between the two labels pushes the figure to the right edge.
QWidget* usageRow(const QString& label, const QString& value, const QString& name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 8, 4, 8);
    layout->addWidget(plainLabel(label, 12, QFont::Normal, Theme::textSecondary(), row));
    layout->addStretch(1);
    QLabel* figure = plainLabel(value, 13, QFont::DemiBold, Theme::navy(), row);
    figure->setObjectName(name);
    layout->addWidget(figure);
    return row;
}

} // namespace

// Services holds references to the session and the store, so both must outlive the view.
// scrollingColumn has to run before rebuild, as it sets m_column, which rebuild fills. The last
// call builds the first page; later ones come from the three connections.
AccountView::AccountView(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Widgets::scrollingColumn(this, 28, 18, &m_column));
    connect(&m_services.session, &AuthSession::userChanged, this, &AccountView::rebuild);
    followLanguage(this, &AccountView::rebuild);
    connect(&m_services.store, &DictationStore::entriesChanged, this, &AccountView::rebuild);
    rebuild();
}

// Middle name and phone do not count. The result chooses the look and caption of the profile
// button, nothing more.
bool AccountView::profileComplete(const User& user)
{
    return ProfileEditSheet::filled(user.firstName) && ProfileEditSheet::filled(user.lastName) &&
           ProfileEditSheet::filled(user.birthDate);
}

// The key is put together from the raw value, so a new provider needs a text under
// "account.provider." followed by its raw value.
QString AccountView::providerLabel(AuthProvider provider)
{
    return L(QStringLiteral("account.provider.") + rawValue(provider));
}

QString AccountView::dateString(const QDateTime& moment)
{
    // The conversion to local time comes before the date is taken, since the day can differ: 22:30
    // UTC is already the next day at UTC+3.
    return currentLocale().toString(moment.toLocalTime().date(), QStringLiteral("d MMMM yyyy"));
}

QString AccountView::countText(int count, const QString& baseKey)
{
    return QString::number(count) + QLatin1Char(' ') + UserStats::plural(count, baseKey);
}

void AccountView::openProfileEditor()
{
    // A second request while the editor exists does nothing. WA_DeleteOnClose destroys the sheet
    // on closing, which sets the QPointer to null and lets the next request make a new one.
    if (m_profileEditor)
        return;
    m_profileEditor = new ProfileEditSheet({m_services.session, m_services.today}, this);
    m_profileEditor->setAttribute(Qt::WA_DeleteOnClose);
    m_profileEditor->open();
}

ProfileEditSheet* AccountView::profileEditor() const
{
    return m_profileEditor;
}

AlertOverlay* AccountView::signOutAlert() const
{
    return m_signOutAlert;
}

void AccountView::confirmSignOut()
{
    // One alert at a time: the pointer turns null once the alert is destroyed, and until then
    // further clicks are ignored.
    if (m_signOutAlert)
        return;
    auto* alert = new AlertOverlay(this,
                                   {.title = L(QStringLiteral("account.signout.confirm.title")),
                                    .message = {},
                                    .cancel = L(QStringLiteral("common.cancel")),
                                    .action = L(QStringLiteral("account.signout.confirm.action"))},
                                   AlertOverlay::Action::destructive);
    alert->actionButton()->setObjectName(QStringLiteral("account.signout.confirm"));
    // Signing out hangs on accepted alone; canceling has no handler here, so the session stays as
    // it is.
    connect(alert, &AlertOverlay::accepted, this, [this] { m_services.session.signOut(); });
    m_signOutAlert = alert;
    alert->open();
}

void AccountView::rebuild()
{
    // The page is made anew on every refresh of the profile and every dictation; a keyboard user's
    // focus stays on the same control of the new page.
    QWidget* focused = QApplication::focusWidget();
    // The name has to be read before the column is cleared. With no focused widget isAncestorOf
    // gets null and answers false, so focus outside this view, or on a control without an object
    // name, leaves the name empty and is not touched afterwards.
    const QString focusedName = isAncestorOf(focused) ? focused->objectName() : QString();
    Widgets::clear(m_column);
    const std::optional<User>& user = m_services.session.user();
    // While nobody is signed in, the page consists of the stretch alone.
    if (user) {
        QWidget* host = m_column->parentWidget();
        m_column->addWidget(buildProfileCard(*user, host));
        m_column->addWidget(buildUsageCard(host));
        m_column->addWidget(buildActionsCard(*user, host));
    }
    m_column->addStretch(1);
    if (focusedName.isEmpty())
        return;
    // The old page waits hidden for its deletion; the control wanted is on the new one.
    for (QWidget* again : findChildren<QWidget*>(focusedName)) {
        // isVisibleTo asks whether the control would show if this view did, so the new control is
        // found even while the whole section is hidden. The hidden controls of the old page carry
        // the same names and are passed over.
        if (again->isVisibleTo(this)) {
            again->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QWidget* AccountView::buildProfileCard(const User& user, QWidget* parent)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new AvatarView(user.initials(), kAvatarSize, content));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* title = plainLabel(user.headerTitle(), 17, QFont::Bold, Theme::navy(), content);
    title->setObjectName(QStringLiteral("account.title"));
    texts->addWidget(title);
    QLabel* email = plainLabel(user.email, 12, QFont::Normal, Theme::textSecondary(), content);
    email->setObjectName(QStringLiteral("account.email"));
    texts->addWidget(email);
    texts->addSpacing(2);
    texts->addWidget(new ProviderBadge(user.provider, content));
    row->addLayout(texts);
    row->addStretch(1);
    // Both looks of the button open the same editor; completeness changes only its appearance. The
    // connection is made for each new button, as the previous one went with its page.
    auto* profile = new ProfileButton(profileComplete(user), content);
    connect(profile, &QAbstractButton::clicked, this, &AccountView::openProfileEditor);
    row->addWidget(profile);
    return card(content, parent);
}

// The figures are read once, while the card is built. They stay current because entriesChanged
// leads to a rebuild, which calls this again.
QWidget* AccountView::buildUsageCard(QWidget* parent)
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(
        Widgets::symbolLabel(QStringLiteral("chart.bar.fill"), Theme::brandBlue(), 11, content));
    QLabel* title = plainLabel(L(QStringLiteral("account.usage.header")), 11, QFont::Bold,
                               Theme::textSecondary(), content);
    // font() returns a constant reference, so the spacing is set on a copy that is then given back
    // to the label.
    QFont tracked = title->font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    title->setFont(tracked);
    header->addWidget(title);
    header->addStretch(1);
    stack->addLayout(header);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    rows->addWidget(usageRow(L(QStringLiteral("account.usage.week")),
                             countText(m_services.store.weekWords(), QStringLiteral("home.stats.words")),
                             QStringLiteral("account.usage.week"), content));
    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setContentsMargins(4, 0, 4, 0);
    // Has the background from the style sheet painted on this bare widget, which has no content of
    // its own to show.
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hairline().name()));
    auto* dividerRow = new QHBoxLayout;
    // The side margins of 4 equal those of usageRow, so the line starts and ends level with the
    // label and the figure.
    dividerRow->setContentsMargins(4, 0, 4, 0);
    dividerRow->addWidget(divider);
    rows->addLayout(dividerRow);
    rows->addWidget(
        usageRow(L(QStringLiteral("account.usage.total")),
                 countText(m_services.store.totalDictations(), QStringLiteral("home.stats.dictations")),
                 QStringLiteral("account.usage.total"), content));
    stack->addLayout(rows);
    return card(content, parent);
}

// Sign-out comes first, then the local-only note if the service state asks for it, then the
// member-since date. Apart from that note, the card has the same parts for every user.
QWidget* AccountView::buildActionsCard(const User& user, QWidget* parent)
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* signOut = new QPushButton(content);
    signOut->setObjectName(QStringLiteral("account.signout"));
    signOut->setFlat(true);
    signOut->setCursor(Qt::PointingHandCursor);
    signOut->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The button has no text of its own: icon and label sit in a layout inside it. The lines below
    // make up for that with an accessible name taken from the label and a height taken from the
    // layout.
    auto* signOutRow = new QHBoxLayout(signOut);
    signOutRow->setContentsMargins(4, 10, 4, 10);
    signOutRow->addWidget(Widgets::symbolLabel(QStringLiteral("rectangle.portrait.and.arrow.right"),
                                               signOutColor(), 13, signOut));
    QLabel* signOutText =
        plainLabel(L(QStringLiteral("account.action.signout")), 13, QFont::DemiBold, signOutColor(), signOut);
    // Mouse events pass through the label to the button beneath, so a press on the words works
    // like one beside them.
    signOutText->setAttribute(Qt::WA_TransparentForMouseEvents);
    signOut->setAccessibleName(signOutText->text());
    signOutRow->addWidget(signOutText);
    signOutRow->addStretch(1);
    // QPushButton works out its size hint from its own text and icon, not from a layout inside it.
    // Without this minimum the row could be squeezed below its padding of 10 above and below.
    signOut->setMinimumHeight(signOutRow->sizeHint().height());
    connect(signOut, &QPushButton::clicked, this, &AccountView::confirmSignOut);
    stack->addWidget(signOut);

    if (m_services.service.accountIsLocalOnly) {
        auto* localRow = new QHBoxLayout;
        localRow->setSpacing(6);
        // Aligned to the top so that the lock stays beside the first line when the note wraps. The
        // note has stretch 1 and takes the remaining width.
        localRow->addWidget(
            Widgets::symbolLabel(QStringLiteral("lock.fill"), Theme::textSecondary(), 10, content), 0,
            Qt::AlignTop);
        QLabel* local = plainLabel(L(QStringLiteral("account.local_only")), 11, QFont::Normal,
                                   Theme::textSecondary(), content);
        local->setObjectName(QStringLiteral("account.local_only"));
        local->setWordWrap(true);
        localRow->addWidget(local, 1);
        stack->addLayout(localRow);
    }

    // The date is handed to L as an argument, so its place in the sentence is up to the translated
    // text.
    QLabel* since = plainLabel(L(QStringLiteral("account.member_since"), dateString(user.memberSince)), 10,
                               QFont::Normal, Theme::textSecondary(), content);
    since->setObjectName(QStringLiteral("account.member_since"));
    stack->addWidget(since);
    return card(content, parent);
}
