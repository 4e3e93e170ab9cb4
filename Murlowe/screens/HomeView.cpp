/*
 * Builds the start page once and afterwards renews only the blocks a signal concerns. The
 * constructor stacks banners, power button with hint, statistics and latest entries in a scrolling
 * column, connects the signals and calls retranslate() to fill them. Each block has its own
 * refresh method, which reads the services afresh instead of keeping a copy of their state. Being
 * shown starts the permission poller and allows its relaunch on a microphone grant; being hidden,
 * or destroyed while shown, ends both. The power button is no child of the hero whose texts
 * surround it, so PowerSlot keeps the two lined up.
 */
#include "Murlowe/screens/HomeView.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/PermissionSource.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/UserStats.h"
#include "Murlowe/dictation/Hotkey.h"
#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/screens/BigPowerButton.h"
#include "Murlowe/screens/EmailConfirmationBanner.h"
#include "Murlowe/screens/ModelMissingBanner.h"
#include "Murlowe/screens/PermissionsBanner.h"
#include "Murlowe/screens/RecentEntryRow.h"
#include "Murlowe/screens/StatCard.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Widgets;

namespace {

// The diameter sets the height PowerSlot takes in the column: 2 * 140 - 2 * 28 = 224 pixels for a
// square of 280.
constexpr int kPowerDiameter = 140;
// Its neighbours come this far into the square twice the button's diameter around its disc.
constexpr int kPowerOverlap = 28;
constexpr int kRecentCount = 2;

// Keeps the power button over its place in the column, reaching past it at both ends. The button
// lies under the column's other widgets, so their texts draw over its glow.
class PowerSlot : public QWidget {
public:
    // The button's parent must be an ancestor of the slot, because place() maps the slot's corner
    // into that parent.
    PowerSlot(BigPowerButton* button, QWidget* hero) : QWidget(hero), m_button(button)
    {
        setFixedHeight(2 * kPowerDiameter - 2 * kPowerOverlap);
        // When the hero moves within the scrolled content, the slot keeps its position inside the
        // hero and gets no move event. The button is placed in the content's coordinates and still
        // has to follow, so the hero's own events are watched.
        hero->installEventFilter(this);
    }

protected:
    void moveEvent(QMoveEvent*) override { place(); }
    void resizeEvent(QResizeEvent*) override { place(); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            place();
        // The filter only listens; the hero still handles its event.
        return false;
    }

private:
    // Centres the button on the slot. The centre lies 140 - 28 = 112 below the slot's top, which
    // is half of its 224. A button with a side of 280 would reach from 28 above the slot to 28
    // below it, and in a slot 600 wide it would start at (600 - 280) / 2 = 160.
    void place()
    {
        const int side = m_button->sizeHint().width();
        const QPoint origin = mapTo(m_button->parentWidget(), QPoint(0, 0));
        const int centreY = origin.y() - kPowerOverlap + kPowerDiameter;
        m_button->setGeometry(origin.x() + (width() - side) / 2, centreY - side / 2, side, side);
        // The button is made after the hero and would otherwise be stacked on top of it.
        m_button->lower();
    }

    BigPowerButton* m_button;
};

} // namespace

HomeView::HomeView(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(this, 28, 18, &column);
    column->setContentsMargins(28, 24, 28, 28);
    outer->addWidget(scroll);

    // One holder for all banners, so refreshBanners() can hide the block as a whole.
    m_bannerArea = new QWidget(scroll->widget());
    m_banners = new QVBoxLayout(m_bannerArea);
    m_banners->setContentsMargins(0, 0, 0, 0);
    m_banners->setSpacing(8);
    column->addWidget(m_bannerArea);
    column->addWidget(buildHero(scroll->widget()));
    column->addWidget(buildStats());
    column->addWidget(buildRecent());
    column->addStretch(1);

    // The button writes the setting and the setting's signal redraws the hero, so the button also
    // follows a change made elsewhere. The connection comes after buildHero() has set the first
    // state, so building the screen does not write the setting.
    connect(m_power, &BigPowerButton::toggled, this, [this](bool on) { m_services.settings.setEnabled(on); });
    connect(&m_services.settings, &AppSettings::enabledChanged, this, &HomeView::refreshHero);
    // The chip takes its text from this setting for raw keys and from the desktop's binding for
    // desktop shortcuts, so both signals lead to the hero.
    connect(&m_services.settings, &AppSettings::pttHotkeyChanged, this, &HomeView::refreshHero);
    connect(&m_services.hotkeys, &HotkeySource::bindingChanged, this, &HomeView::refreshHero);
    connect(&m_services.store, &DictationStore::entriesChanged, this, [this] {
        refreshStats();
        refreshRecent();
    });
    connect(&m_services.session, &AuthSession::userChanged, this, &HomeView::refreshBanners);
    connect(&m_services.permissions, &PermissionSource::readingsChanged, this, &HomeView::refreshBanners);
    connect(&m_services.settings, &AppSettings::speechLanguageChanged, this, &HomeView::refreshBanners);
    followLanguage(this, &HomeView::retranslate);
    retranslate();
}

HomeView::~HomeView()
{
    // Gone while shown (the root puts another screen in its place) is gone as from a hide.
    if (isVisible()) {
        // A hide event during QWidget's own destructor no longer reaches this class's hideEvent(),
        // so its work is repeated here. A view that is already hidden has it behind it.
        m_services.permissions.stop();
        m_services.permissions.setAutoRelaunchOnMicUnblock(false);
    }
}

// The button becomes a child of `content` and not of the hero. The hero's mouse transparency
// covers its children too, so inside it the button would get no clicks.
QWidget* HomeView::buildHero(QWidget* content)
{
    auto* hero = new QWidget(content);
    // Its texts take no clicks, so a click over the button's circle reaches the button beneath.
    hero->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QVBoxLayout(hero);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    m_power = new BigPowerButton(kPowerDiameter, content);
    m_power->setObjectName(QStringLiteral("home.power"));
    m_power->setChecked(m_services.settings.isEnabled());
    stack->addWidget(new PowerSlot(m_power, hero));

    auto* status = new QVBoxLayout();
    status->setSpacing(6);
    m_status = label(QString(), 17, QFont::Bold, Theme::navy(), hero);
    status->addWidget(m_status, 0, Qt::AlignHCenter);
    // m_hint (text, chip, text) and m_plainHint share the place under the status, and
    // refreshHero() shows one of the two.
    m_hint = new QWidget(hero);
    auto* hint = new QHBoxLayout(m_hint);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(6);
    m_hintPrefix = label(QString(), 12, QFont::Normal, Theme::textSecondary(), m_hint);
    hint->addWidget(m_hintPrefix);
    m_chip = new QLabel(m_hint);
    m_chip->setObjectName(QStringLiteral("home.chip"));
    m_chip->setFont(pixelFont(12, QFont::Bold));
    m_chip->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; "
                       "border-radius: 6px; padding: 3px 8px; }")
            .arg(Theme::navy().name(), Theme::windowBackground().name(), Theme::hairline().name()));
    hint->addWidget(m_chip);
    m_hintSuffix = label(QString(), 12, QFont::Normal, Theme::textSecondary(), m_hint);
    hint->addWidget(m_hintSuffix);
    status->addWidget(m_hint, 0, Qt::AlignHCenter);
    m_plainHint = label(QString(), 12, QFont::Normal, Theme::textSecondary(), hero);
    status->addWidget(m_plainHint, 0, Qt::AlignHCenter);
    stack->addLayout(status);
    return hero;
}

// The row has no parent until the column takes it. The order of the icons is the order
// refreshStats() counts on: 0 for minutes, 1 for words, 2 for dictations. A change here needs the
// same change there.
QWidget* HomeView::buildStats()
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const char* icon : {"clock.fill", "text.alignleft", "waveform"}) {
        auto* card = new StatCard(QString::fromLatin1(icon), row);
        m_stats.append(card);
        layout->addWidget(card);
    }
    return row;
}

// m_recentList is an inner layout left empty here. refreshRecent() clears and fills it while the
// header row above stays untouched.
QWidget* HomeView::buildRecent()
{
    auto* section = new QWidget();
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto* header = new QHBoxLayout();
    m_recentHeader = label(QString(), 11, QFont::Bold, Theme::textSecondary(), section);
    QFont headerFont = m_recentHeader->font();
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_recentHeader->setFont(headerFont);
    header->addWidget(m_recentHeader);
    header->addStretch(1);
    m_historyLink = new QPushButton(section);
    m_historyLink->setObjectName(QStringLiteral("home.historyLink"));
    m_historyLink->setFlat(true);
    m_historyLink->setCursor(Qt::PointingHandCursor);
    m_historyLink->setFont(pixelFont(11, QFont::Medium));
    m_historyLink->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 0px; }")
                                     .arg(Theme::brandBlue().name()));
    connect(m_historyLink, &QPushButton::clicked, this, &HomeView::openHistory);
    header->addWidget(m_historyLink);
    stack->addLayout(header);
    m_recentList = new QVBoxLayout();
    m_recentList->setSpacing(8);
    stack->addLayout(m_recentList);
    return section;
}

// Only stores the section's name; the change of screen is left to whoever follows this key.
void HomeView::openHistory()
{
    m_services.defaults.setValue(kSelectedSectionKey, QStringLiteral("history"));
}

void HomeView::openSettings()
{
    m_services.defaults.setValue(kSelectedSectionKey, QStringLiteral("settings"));
}

void HomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A model installed or removed while the screen was away.
    refreshBanners();
    // Allowed before the poller starts, so it already holds for the first reading.
    m_services.permissions.setAutoRelaunchOnMicUnblock(true);
    m_services.permissions.start(1.0);
}

void HomeView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_services.permissions.stop();
    // The poller is shared and refreshed from elsewhere too (the microphone's own watch): a grant it
    // sees while this screen is away must not restart the program under another screen.
    m_services.permissions.setAutoRelaunchOnMicUnblock(false);
}

// With a comma as the system's separator, 1234567 becomes "1,234,567" and then "1 234 567"; 950
// has no separator and stays as it is.
QString HomeView::formatNumber(int number)
{
    QLocale locale = QLocale::system();
    // Grouping is asked for whatever the locale's options say; without separators the replacement
    // below would find nothing.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    QString text = locale.toString(number);
    // Ungrouped digits are better than a card with no number.
    if (text.isEmpty())
        return QString::number(number);
    return text.replace(locale.groupSeparator(), QStringLiteral(" "));
}

QString HomeView::hotkeyChipText(const QString& display)
{
    return display.isEmpty() ? QStringLiteral("\u2014") : display;
}

QString HomeView::statusText() const
{
    return m_status->text();
}

// The chip line comes back as "prefix|chip|suffix", the plain line as it is. isHidden() tells
// which one refreshHero() chose, even while the screen is not shown.
QString HomeView::hintText() const
{
    if (!m_plainHint->isHidden())
        return m_plainHint->text();
    return m_hintPrefix->text() + QLatin1Char('|') + m_chip->text() + QLatin1Char('|') + m_hintSuffix->text();
}

// The line shown for an empty history is a QLabel, so the cast skips it and the result is empty.
QList<RecentEntryRow*> HomeView::recentRows() const
{
    QList<RecentEntryRow*> rows;
    for (int i = 0; i < m_recentList->count(); ++i)
        if (auto* row = qobject_cast<RecentEntryRow*>(m_recentList->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

// The banners are made anew each time instead of updated, so their order stays permissions, model,
// e-mail whichever signal came.
void HomeView::refreshBanners()
{
    clear(m_banners);
    const PermissionReadings readings = m_services.permissions.readings();
    if (PermissionsBanner::isNeeded(readings, m_services.permissions.needsInputMonitoring()))
        m_banners->addWidget(new PermissionsBanner(readings, m_services.permissions, m_bannerArea));
    // Only whether there is a reason counts here; its text is not passed to the banner.
    if (m_services.missingSpeechModel())
        m_banners->addWidget(new ModelMissingBanner([this] { openSettings(); }, m_bannerArea));
    const std::optional<User>& user = m_services.session.user();
    if (user && !user->emailConfirmed) {
        // The callback holds the session and not the view, so the session has to outlive the
        // banner.
        AuthSession& session = m_services.session;
        m_banners->addWidget(new EmailConfirmationBanner(
            user->email, [&session] { session.resendConfirmationEmail(); }, m_bannerArea));
    }
    // A hidden widget takes no room or spacing in a box layout, so without banners the hero moves
    // up to the top.
    m_bannerArea->setVisible(m_banners->count() > 0);
}

// A non-empty `plain` takes the place of the line with the chip. While dictation is off it is the
// disabled hint, whatever the mechanism. While it is on, a desktop shortcut with no trigger gives
// the unbound hint. In the other cases it stays empty, and prefix, chip and suffix are shown.
void HomeView::refreshHero()
{
    const bool enabled = m_services.settings.isEnabled();
    m_power->setOn(enabled);
    // A change of language comes through here as well, so the button renews its own texts with the
    // rest.
    m_power->retranslate();
    m_status->setText(L(enabled ? QStringLiteral("status.active") : QStringLiteral("status.disabled")));
    QString plain = enabled ? QString() : L(QStringLiteral("home.disabled_hint"));
    QString prefixKey = QStringLiteral("home.hold_to_speak.prefix");
    QString suffixKey = QStringLiteral("home.hold_to_speak.suffix");
    const HotkeySource& source = m_services.hotkeys;
    switch (source.mechanism()) {
    case HotkeySource::Mechanism::rawKeys: {
        // A setting that gives no Hotkey becomes an empty text, which hotkeyChipText() turns into
        // the dash.
        const std::optional<Hotkey> hotkey = Hotkey::fromPynput(m_services.settings.pttHotkey());
        m_chip->setText(hotkeyChipText(hotkey ? hotkey->display() : QString()));
        break;
    }
    case HotkeySource::Mechanism::desktopShortcuts: {
        // The desktop keeps the trigger and describes it in its own words.
        const QString bound = source.boundTrigger(HotkeySource::Shortcut::pushToTalk);
        m_chip->setText(bound);
        // `enabled` is tested so the unbound hint does not replace the disabled one.
        if (enabled && bound.isEmpty())
            plain = L(QStringLiteral("home.hint.unbound"));
        break;
    }
    case HotkeySource::Mechanism::commandLine:
        // The toggle works with every desktop's key bindings, in either recording mode.
        m_chip->setText(QStringLiteral("murlowe --dictation=toggle"));
        prefixKey = QStringLiteral("home.hint.command.prefix");
        suffixKey = QStringLiteral("home.hint.command.suffix");
        break;
    }
    m_hintPrefix->setText(L(prefixKey));
    m_hintSuffix->setText(L(suffixKey));
    m_plainHint->setText(plain);
    m_hint->setVisible(plain.isEmpty());
    m_plainHint->setVisible(!plain.isEmpty());
}

// Each number also picks the plural form of its unit. Only the words go through formatNumber(), so
// 12345 of them can read "12 345", while minutes and dictations stay ungrouped.
void HomeView::refreshStats()
{
    const DictationStore& store = m_services.store;
    const int minutes = store.todayMinutes();
    const int words = store.weekWords();
    const int total = store.totalDictations();
    m_stats[0]->setContent(QString::number(minutes),
                           UserStats::plural(minutes, QStringLiteral("home.stats.minutes")),
                           L(QStringLiteral("home.stats.today")));
    m_stats[1]->setContent(formatNumber(words), UserStats::plural(words, QStringLiteral("home.stats.words")),
                           L(QStringLiteral("home.stats.week")));
    m_stats[2]->setContent(QString::number(total),
                           UserStats::plural(total, QStringLiteral("home.stats.dictations")),
                           L(QStringLiteral("home.stats.total")));
}

void HomeView::refreshRecent()
{
    clear(m_recentList);
    const QList<HistoryEntry>& entries = m_services.store.entries();
    if (entries.isEmpty()) {
        QLabel* empty =
            label(L(QStringLiteral("home.recent.empty")), 12, QFont::Normal, Theme::textSecondary(), this);
        empty->setWordWrap(true);
        empty->setContentsMargins(0, 10, 0, 10);
        m_recentList->addWidget(empty);
        return;
    }
    // Read once, so both rows work from the same moment.
    const QDateTime now = m_services.now();
    // The store keeps the newest entries first, so the loop takes them from the front; a single
    // entry gives a single row. std::min needs its type named because int and qsizetype differ.
    for (int i = 0; i < std::min<qsizetype>(kRecentCount, entries.size()); ++i)
        m_recentList->addWidget(new RecentEntryRow(entries[i], now, this));
}

// Sets the two fixed texts and then runs all four refreshes, as each of them writes translated
// text or builds widgets that show it. The constructor relies on this for the first filling, so a
// new block has to be refreshed from here too.
void HomeView::retranslate()
{
    m_recentHeader->setText(L(QStringLiteral("home.recent.header")));
    m_historyLink->setText(L(QStringLiteral("home.recent.all")));
    refreshBanners();
    refreshHero();
    refreshStats();
    refreshRecent();
}
