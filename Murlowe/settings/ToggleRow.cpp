/*
 * Shows one setting as a title, subtitle and switch, and keeps them in step with three inputs: the
 * value pushed in through setOn(), an optional unavailable reason and an optional problem. A flip
 * by the user travels out as toggled(); a value pushed in does not, so an owner can mirror a
 * stored setting without hearing its own change back. Title, subtitle and badge are held as keys
 * and looked up again by retranslate(), while reason and problem texts stay as passed, so the
 * owner has to pass them again in a new language.
 */
#include "Murlowe/settings/ToggleRow.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/CardFrame.h"
#include "Murlowe/ui/Switch.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The system's orange, as badges and warnings use it.
const QColor kOrange = colorFromHex(0xFF9500);
// The text of a failure, as the recognition cards show theirs.
const QColor kProblemColor = colorFromHex(0xC2410C);

// Returns the badge without text; retranslate() fills it in.
QLabel* betaBadge(QWidget* parent)
{
    QColor fill = kOrange;
    fill.setAlphaF(0.14);
    auto* badge = new QLabel(parent);
    badge->setFont(Widgets::pixelFont(9, QFont::Bold));
    // The extra 2 is the 1px padding above and below, and half of the sum rounds the ends fully: a
    // 12px line of text gives 14 and a radius of 7.
    const int height = QFontMetrics(badge->font()).height() + 2;
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5);"
                                        " border-radius: %6px; padding: 1px 5px; }")
                             .arg(kOrange.name())
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF())
                             .arg(height / 2));
    // As tall as the text and its padding need: a fixed height would cut the text's descent.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

} // namespace

ToggleRow::ToggleRow(QString titleKey, QString subtitleKey, QString badgeKey, SubtitleWrap wrap,
                     QWidget* parent)
    : QWidget(parent), m_titleKey(std::move(titleKey)), m_subtitleKey(std::move(subtitleKey)),
      m_badgeKey(std::move(badgeKey))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = Widgets::label(QString(), 13, QFont::DemiBold, Theme::navy(), content);
    // Without a badge key m_badge stays null, which badgeText() and retranslate() both check for.
    if (m_badgeKey.isEmpty()) {
        texts->addWidget(m_title);
    } else {
        auto* titleLine = new QHBoxLayout();
        titleLine->setSpacing(6);
        titleLine->addWidget(m_title);
        m_badge = betaBadge(content);
        titleLine->addWidget(m_badge, 0, Qt::AlignVCenter);
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
    }
    m_subtitle = Widgets::label(QString(), 11, QFont::Normal, Theme::textSecondary(), content);
    // Remembered because setUnavailable() turns wrapping on for a reason and needs the row's own
    // choice back afterwards.
    m_subtitleWraps = wrap == SubtitleWrap::Wraps;
    m_subtitle->setWordWrap(m_subtitleWraps);
    texts->addWidget(m_subtitle);
    m_problem = new QWidget(content);
    auto* problem = new QHBoxLayout(m_problem);
    problem->setContentsMargins(0, 4, 0, 0);
    problem->setSpacing(10);
    m_problemText = Widgets::label(QString(), 11, QFont::Normal, kProblemColor, m_problem);
    m_problemText->setWordWrap(true);
    m_problemAction = Widgets::linkButton(11, m_problem);
    problem->addWidget(m_problemText, 1, Qt::AlignTop);
    problem->addWidget(m_problemAction, 0, Qt::AlignTop);
    // Hidden explicitly, so a new row reports no problem until setProblem() brings one.
    m_problem->hide();
    texts->addWidget(m_problem);
    connect(m_problemAction, &QPushButton::clicked, this, &ToggleRow::problemActionTriggered);
    row->addLayout(texts, 1);
    m_switch = new Switch(content);
    m_switch->setTint(Theme::brandBlue());
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    outer->addWidget(card(content, this));
    // Every flip by the user: a click, the keyboard, or a screen reader's toggle action (which
    // clicks nothing). The row's own setOn() flips it with signals blocked.
    connect(m_switch, &QAbstractButton::toggled, this, &ToggleRow::toggled);
    followLanguage(this, &ToggleRow::retranslate);
    // The labels were created empty, so this first call gives them their texts.
    retranslate();
}

bool ToggleRow::isOn() const
{
    return m_switch->isChecked();
}

// The blocker lasts until the end of the method and keeps the switch's toggled signal from being
// relayed as a user's flip. While a reason is set, setOn(true) still results in off.
void ToggleRow::setOn(bool on)
{
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(on && !m_unavailableReason);
}

void ToggleRow::setUnavailable(const std::optional<QString>& reason)
{
    // Stored before anything else, as both setOn() and retranslate() read it.
    m_unavailableReason = reason;
    m_switch->setEnabled(!reason);
    // A reason is a sentence of its own; it wraps rather than being cut.
    m_subtitle->setWordWrap(m_subtitleWraps || reason);
    // Goes through setOn(), so switching off here emits nothing and the owner's stored value is
    // left alone. Clearing the reason does not bring the old position back.
    if (reason)
        setOn(false);
    retranslate();
}

void ToggleRow::finishAnimation()
{
    m_switch->finishAnimation();
}

// Passing none also empties both texts, so nothing of an old problem lingers in the hidden labels.
void ToggleRow::setProblem(const std::optional<Problem>& problem)
{
    m_problem->setVisible(problem.has_value());
    m_problemText->setText(problem ? problem->text : QString());
    m_problemAction->setText(problem ? problem->actionLabel : QString());
    m_problemAction->setVisible(problem && !problem->actionLabel.isEmpty());
}

QString ToggleRow::problemText() const
{
    // Asks for the widget's own hidden flag: isVisible() would also be false while the page is off
    // screen, and a problem that is set would then read as empty.
    return m_problem->isHidden() ? QString() : m_problemText->text();
}

QString ToggleRow::titleText() const
{
    return m_title->text();
}

QString ToggleRow::subtitleText() const
{
    return m_subtitle->text();
}

QString ToggleRow::badgeText() const
{
    return m_badge ? m_badge->text() : QString();
}

void ToggleRow::retranslate()
{
    m_title->setText(L(m_titleKey));
    m_subtitle->setText(m_unavailableReason ? *m_unavailableReason : L(m_subtitleKey));
    // Taken from the title label, so the title has to be set first; otherwise a screen reader
    // would get the name in the previous language.
    m_switch->setAccessibleName(m_title->text());
    if (m_badge)
        m_badge->setText(L(m_badgeKey));
}
