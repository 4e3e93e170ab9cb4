/*
 * Builds the menu bar panel and keeps it in step with the settings, the session and the language.
 * The constructor lays out the widgets, several still without text, and refresh then fills them.
 * The switch and the menu items only write to the settings; the change signals lead back to
 * refresh, which derives the shown state again and has rebuildMenus make both menus anew. Opening
 * the main window and quitting go straight to the callbacks in the services.
 */
#include "Murlowe/shell_views/MenuBarContentView.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/SettingsEnums.h"
#include "Murlowe/shell_views/DictationStatusRow.h"
#include "Murlowe/ui/HoverRow.h"
#include "Murlowe/ui/RoundedPanel.h"
#include "Murlowe/ui/Switch.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"
#include "Murlowe/ui/WrappedLabel.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using Widgets::label;
using Widgets::symbolLabel;

namespace {

// The pull-down chip: the choice's icon and title and an up-down chevron on a small rounded box.
class ChipButton final : public QToolButton {
public:
    explicit ChipButton(QWidget* parent) : QToolButton(parent)
    {
        // A press opens the menu at once; the button has no action of its own.
        setPopupMode(QToolButton::InstantPopup);
        setCursor(Qt::PointingHandCursor);
        setFont(Widgets::pixelFont(11, QFont::DemiBold));
    }

    // The title is kept as the button's text, which sizeHint and paintEvent both measure. A new
    // title can change the width, so the layout is told to ask for the size again.
    void setChoice(const QString& symbol, const QString& title)
    {
        m_symbol = symbol;
        setText(title);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        // Padding 8, icon 9, gap 4, the text, gap 4, chevron 8, padding 8: 41 pixels besides the
        // text. paintEvent steps through the same numbers, so change them together.
        return {8 + 9 + 4 + fontMetrics().horizontalAdvance(text()) + 4 + 8 + 8, fontMetrics().height() + 6};
    }

protected:
    // Draws everything itself without calling QToolButton's painting, so the style's own frame and
    // menu arrow do not appear.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // A one-pixel pen is centred on its path; the half-pixel inset keeps the whole outline
        // inside the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(box, Theme::windowBackground());
        painter.setPen(QPen(Theme::hairline(), 1));
        painter.drawPath(box);
        const qreal ratio = devicePixelRatioF();
        int x = 8;
        painter.drawPixmap(x, (height() - 9) / 2, Theme::symbol(m_symbol, Theme::brandBlue(), 9, ratio));
        x += 9 + 4;
        painter.setPen(Theme::navy());
        const int textWidth = fontMetrics().horizontalAdvance(text());
        painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        // With a text 50 wide, the icon is at 8, the text at 21 and the chevron at 75, ending 8
        // short of the full 91.
        x += textWidth + 4;
        painter.drawPixmap(
            x, (height() - 8) / 2,
            Theme::symbol(QStringLiteral("chevron.up.chevron.down"), Theme::textSecondary(), 8, ratio));
    }

private:
    QString m_symbol;
};

} // namespace

MenuBarContentView::MenuBarContentView(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    setFixedWidth(kWidth);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);

    // Header: icon tile, name and status, the dictation switch.
    auto* header = new QHBoxLayout();
    header->setContentsMargins(4, 2, 4, 0);
    header->setSpacing(12);
    auto* tile = new QLabel(this);
    tile->setFixedSize(40, 40);
    const qreal ratio = devicePixelRatioF();
    // The buffer is sized in device pixels but painted in logical ones: at ratio 2 it is 80 × 80,
    // while the drawing below still uses 40 × 40.
    QPixmap tileImage(QSize(40, 40) * ratio);
    tileImage.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the corners outside the rounded clip are never
    // painted, so they must be cleared first.
    tileImage.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&tileImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 40, 40), 10, 10);
        painter.setClipPath(clip);
        if (const auto icon = Theme::appIcon()) {
            painter.drawPixmap(QRectF(0, 0, 40, 40), *icon, QRectF(icon->rect()));
        } else {
            // Without an app icon the tile is an accent fill with a microphone; the 18 pixel
            // symbol is centred by (40 - 18) / 2 = 11.
            painter.fillPath(clip, Theme::accent(QRectF(0, 0, 40, 40)));
            painter.drawPixmap(QPointF(11, 11),
                               Theme::symbol(QStringLiteral("mic.fill"), Qt::white, 18, ratio));
        }
    }
    tile->setPixmap(tileImage);
    auto* shadow = new QGraphicsDropShadowEffect(tile);
    QColor shadowColor = Theme::brandBlue();
    shadowColor.setAlphaF(0.18);
    shadow->setColor(shadowColor);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    tile->setGraphicsEffect(shadow);
    header->addWidget(tile);

    auto* names = new QVBoxLayout();
    names->setSpacing(3);
    QLabel* appName = label(QStringLiteral("Murlowe"), 14, QFont::Bold, Theme::navy(), this);
    names->addWidget(appName);
    m_status = new DictationStatusRow(6, 5, this);
    names->addWidget(m_status);
    header->addLayout(names, 1);
    m_switch = new Switch(this);
    m_switch->setTint(Theme::brandBlue());
    // The click only writes the setting; refresh sets the switch from the stored value.
    connect(m_switch, &Switch::clicked, this, [this](bool on) { m_services.settings.setEnabled(on); });
    header->addWidget(m_switch, 0, Qt::AlignVCenter);
    root->addLayout(header);

    // Settings card: recording mode and recognition language.
    auto* card = new RoundedPanel(10, Theme::cardBackground(), Theme::hairline(), this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 4, 0, 4);
    cardColumn->setSpacing(0);
    // Makes one row of the card and hands its label and chip back through the two references,
    // which are the members refresh and rebuildMenus use later. The title stays empty until then.
    const auto addRow = [this, card, cardColumn](QLabel*& title, QToolButton*& button) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 8, 12, 8);
        title = label(QString(), 11, QFont::Normal, Theme::textSecondary(), card);
        row->addWidget(title);
        row->addStretch(1);
        button = new ChipButton(card);
        row->addWidget(button);
        cardColumn->addLayout(row);
    };
    addRow(m_modeTitle, m_modeChip);
    auto* divider = new QWidget(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hairline().name()));
    auto* dividerRow = new QHBoxLayout();
    dividerRow->setContentsMargins(10, 0, 10, 0);
    dividerRow->addWidget(divider);
    cardColumn->addLayout(dividerRow);
    addRow(m_languageTitle, m_languageChip);
    root->addWidget(card);

    // Whether there is a note is settled once, here; its wording is asked for again at each
    // refresh.
    if (m_services.updateNote) {
        // Inset as the header is, within the root's margins.
        m_updateNote = new WrappedLabel(kWidth - 2 * (12 + 4), 11, QFont::Normal, Theme::textSecondary(),
                                        Qt::AlignLeft, this);
        auto* noteRow = new QHBoxLayout();
        noteRow->setContentsMargins(4, 0, 4, 0);
        noteRow->addWidget(m_updateNote);
        root->addLayout(noteRow);
    }

    // Footer: open the main window, quit.
    auto* footer = new QVBoxLayout();
    footer->setSpacing(6);
    auto* open = new RoundedPanel(9, Qt::transparent, Qt::transparent, this);
    // The brush is made from the shape the panel passes in, so the accent fits that rectangle and
    // not a fixed size.
    open->setFillBrush([](const QRectF& shape) { return QBrush(Theme::accent(shape)); });
    auto* openRow = new QHBoxLayout(open);
    openRow->setContentsMargins(14, 10, 14, 10);
    openRow->setSpacing(8);
    openRow->addWidget(symbolLabel(QStringLiteral("rectangle.stack.fill"), Qt::white, 13, open));
    m_openText = label(QString(), 13, QFont::DemiBold, Qt::white, open);
    openRow->addWidget(m_openText, 1);
    openRow->addWidget(symbolLabel(QStringLiteral("arrow.up.right"), Qt::white, 11, open));
    // The coloured panel fills this row without margins, so the row covers just the painted shape.
    auto* openButton = new HoverRow([this] { m_services.openMainWindow(); }, this);
    auto* openLayout = new QVBoxLayout(openButton);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->addWidget(open);
    // Kept so that refresh can renew the accessible name when the language changes.
    m_open = openButton;
    footer->addWidget(openButton);

    auto* quitButton = new HoverRow([this] { m_services.quit(); }, this);
    auto* quitRow = new QHBoxLayout(quitButton);
    quitRow->setContentsMargins(14, 6, 14, 6);
    quitRow->setSpacing(6);
    quitRow->addWidget(symbolLabel(QStringLiteral("power"), Theme::textSecondary(), 10, quitButton));
    m_quitText = label(QString(), 11, QFont::Medium, Theme::textSecondary(), quitButton);
    quitRow->addWidget(m_quitText, 1);
    m_quit = quitButton;
    footer->addWidget(quitButton);
    root->addLayout(footer);

    AppSettings& settings = m_services.settings;
    // The three signals can share one loop because their pointers have the same type; a signal
    // with another signature needs its own connect.
    for (auto changed :
         {&AppSettings::enabledChanged, &AppSettings::modeChanged, &AppSettings::speechLanguageChanged})
        connect(&settings, changed, this, &MenuBarContentView::refresh);
    // Signing in or out changes the status line and whether the switch can be used.
    connect(&m_services.session, &AuthSession::userChanged, this, &MenuBarContentView::refresh);
    followLanguage(this, &MenuBarContentView::refresh);
    // The first fill comes last because refresh uses the labels, both chips and the two footer
    // rows without checking that they exist.
    refresh();
}

void MenuBarContentView::refresh()
{
    const AppSettings& settings = m_services.settings;
    const bool signedIn = m_services.session.isSignedIn();
    // Both conditions are needed for the green dot. Signed out with the setting on, the dot is
    // grey and the text says signed out, whatever the setting.
    const bool active = signedIn && settings.isEnabled();
    QString status;
    if (!signedIn)
        status = L(QStringLiteral("menubar.status.signed_out"));
    else
        status =
            L(settings.isEnabled() ? QStringLiteral("status.active") : QStringLiteral("status.disabled"));
    m_status->setActive(active, status);
    // The switch shows the stored setting even while signed out, when it cannot be used, so the
    // user's choice is still there after signing in.
    m_switch->setChecked(settings.isEnabled());
    m_switch->setEnabled(signedIn);

    m_modeTitle->setText(L(QStringLiteral("menubar.mode")));
    m_languageTitle->setText(L(QStringLiteral("menubar.input_model")));
    m_openText->setText(L(QStringLiteral("menubar.action.open")));
    m_quitText->setText(L(QStringLiteral("menubar.action.quit")));
    // The rows hold their words in child labels, so the names are copied from those and must
    // follow the setText calls above.
    m_open->setAccessibleName(m_openText->text());
    m_quit->setAccessibleName(m_quitText->text());
    if (m_updateNote)
        m_updateNote->setText(m_services.updateNote());
    // Titles depend on the language and the checkmark on the settings, so the menus are made again
    // with each refresh.
    rebuildMenus();
}

void MenuBarContentView::rebuildMenus()
{
    const AppSettings& settings = m_services.settings;
    const qreal ratio = devicePixelRatioF();
    const QIcon checkmark(Theme::symbol(QStringLiteral("checkmark"), Theme::navy(), 12, ratio));

    const auto setChip = [](QToolButton* button, const QString& symbol, const QString& title) {
        // The members are plain QToolButton pointers; the cast holds because addRow puts nothing
        // but a ChipButton in them.
        static_cast<ChipButton*>(button)->setChoice(symbol, title);
    };

    auto* modes = new QMenu(m_modeChip);
    for (RecordingMode mode : allCases<RecordingMode>()) {
        QAction* action = modes->addAction(title(mode));
        if (mode == settings.mode())
            action->setIcon(checkmark);
        // The mode is captured by value, since the loop variable is gone by the time the item is
        // chosen.
        connect(action, &QAction::triggered, this, [this, mode] { m_services.settings.setMode(mode); });
    }
    // setMenu takes no ownership, so without this each refresh would leave another menu behind as
    // a child of the chip. On the first call there is no menu yet, and deleting null does nothing.
    delete m_modeChip->menu();
    m_modeChip->setMenu(modes);
    setChip(m_modeChip, systemImage(settings.mode()), title(settings.mode()));

    auto* languages = new QMenu(m_languageChip);
    // If the stored language is not among the selectable ones, no item carries the checkmark, yet
    // the chip still shows its name.
    for (SpeechLanguage language : selectableSpeechLanguages()) {
        QAction* action = languages->addAction(displayName(language));
        if (language == settings.speechLanguage())
            action->setIcon(checkmark);
        connect(action, &QAction::triggered, this,
                [this, language] { m_services.settings.setSpeechLanguage(language); });
    }
    delete m_languageChip->menu();
    m_languageChip->setMenu(languages);
    // The icon is the same for each language, whereas the mode chip's icon follows the chosen
    // mode.
    setChip(m_languageChip, QStringLiteral("character.bubble"), displayName(settings.speechLanguage()));
}

void MenuBarContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole panel first; the child widgets are painted over it.
    painter.fillRect(rect(), Theme::windowBackground());
}
