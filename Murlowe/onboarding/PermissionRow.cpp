/*
 * Shows one permission as a card and works out from the latest reading what the card says, which
 * control it offers and how tall it is. New texts and new readings are stored and then go through
 * render(), which sets every label, picks the check mark, the button or neither, and fixes the
 * height. The two static functions map a reading to localisation keys, where an empty key means
 * that nothing is shown. paintEvent() draws only the card behind the child widgets, with a border
 * that follows the stored state.
 */
#include "Murlowe/onboarding/PermissionRow.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/ui/CapsuleButton.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"
#include "Murlowe/ui/WrappedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kBadgeSide = 40;
constexpr int kPadding = 14;
constexpr int kGap = 14;
constexpr int kSpacer = 8;
// The room from the title's left edge to the card's inner right edge: 416 - 28 - 40 - 14 = 334
// pixels.
constexpr int kIssueWidth = OnboardingWidgets::kContentWidth - 2 * kPadding - kBadgeSide - kGap;
constexpr int kCornerRadius = 12;

QPixmap badge(const QString& icon, bool granted, qreal ratio)
{
    // The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 2 it
    // holds 80 by 80 pixels, while the drawing below still works in a 40 by 40 square. The ratio
    // has to be set before the painter is opened for that to hold.
    QPixmap pixmap(QSize(kBadgeSide, kBadgeSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so without this the corners outside the rounded shape
    // could show leftovers.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(0, 0, kBadgeSide, kBadgeSide);
    QPainterPath path;
    path.addRoundedRect(shape, 10, 10);
    if (granted)
        painter.fillPath(path, Theme::accent(shape));
    else
        painter.fillPath(path, Theme::hairline());
    const int side = 18;
    // The 18-pixel symbol is centred by an offset of (40 - 18) / 2 = 11 on both axes.
    painter.drawPixmap(
        QRect((kBadgeSide - side) / 2, (kBadgeSide - side) / 2, side, side),
        Theme::symbol(icon, granted ? QColor(Qt::white) : Theme::textSecondary(), side, ratio));
    return pixmap;
}

} // namespace

PermissionRow::PermissionRow(QString icon, std::function<void()> primaryAction, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon))
{
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    card->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(kGap);
    card->addLayout(row);
    m_badge = new QLabel(this);
    m_badge->setFixedSize(kBadgeSide, kBadgeSide);
    row->addWidget(m_badge, 0, Qt::AlignLeft | Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The width given to the title and subtitle here is only a start; render() narrows both once
    // it knows the trailing control.
    m_title = new WrappedLabel(kIssueWidth, 14, QFont::DemiBold, Theme::navy(), Qt::AlignLeft, this);
    m_subtitle =
        new WrappedLabel(kIssueWidth, 11, QFont::Normal, Theme::textSecondary(), Qt::AlignLeft, this);
    texts->addWidget(m_title, 0, Qt::AlignLeft);
    texts->addWidget(m_subtitle, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    row->addSpacing(kSpacer);

    // What is missing runs under the whole row, aligned with the title, so a long explanation
    // does not squeeze the texts beside the button.
    m_issue = new WrappedLabel(kIssueWidth, 11, QFont::Medium, OnboardingWidgets::errorOrange(),
                               Qt::AlignLeft, this);
    auto* issueRow = new QHBoxLayout;
    issueRow->addSpacing(kBadgeSide + kGap);
    issueRow->addWidget(m_issue);
    card->addLayout(issueRow);

    // The check mark and the button are both in the row for good, and render() shows at most one
    // of them.
    m_granted = new QWidget(this);
    auto* grantedRow = new QHBoxLayout(m_granted);
    grantedRow->setContentsMargins(0, 0, 0, 0);
    grantedRow->setSpacing(4);
    grantedRow->addWidget(Widgets::symbolLabel(QStringLiteral("checkmark.circle.fill"),
                                               OnboardingWidgets::successGreen(), 13, m_granted));
    m_grantedText = Widgets::label({}, 12, QFont::DemiBold, OnboardingWidgets::successGreen(), m_granted);
    grantedRow->addWidget(m_grantedText);
    row->addWidget(m_granted, 0, Qt::AlignVCenter);

    m_button = new CapsuleButton({}, 12, QSize(14, 8), this);
    // The same action runs whichever label the button carries, so the callback itself has to tell
    // a request from opening the settings. It must not be empty: calling an empty std::function
    // throws.
    connect(m_button, &CapsuleButton::clicked, this, [action = std::move(primaryAction)] { action(); });
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    // render() touches every label and both trailing controls, so it has to come after all of them
    // are made.
    render();
}

QString PermissionRow::issueKey(PermissionIssue issue)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points out a
    // new issue that has no key yet.
    switch (issue) {
    case PermissionIssue::none:
        return {};
    case PermissionIssue::noSoundServer:
        return QStringLiteral("perm.issue.no_sound_server");
    case PermissionIssue::noInputDevice:
        return QStringLiteral("perm.issue.no_input_device");
    case PermissionIssue::captureRefused:
        return QStringLiteral("perm.issue.capture_refused");
    case PermissionIssue::captureFailed:
        return QStringLiteral("perm.issue.capture_failed");
    case PermissionIssue::sandboxUndecided:
        return QStringLiteral("perm.issue.sandbox");
    case PermissionIssue::waylandSession:
        return QStringLiteral("perm.issue.wayland");
    case PermissionIssue::noDisplay:
        return QStringLiteral("perm.issue.no_display");
    case PermissionIssue::noXTest:
        return QStringLiteral("perm.issue.no_xtest");
    case PermissionIssue::noXInput2:
        return QStringLiteral("perm.issue.no_xinput2");
    case PermissionIssue::shortcutsUnbound:
        return QStringLiteral("perm.issue.shortcuts_unbound");
    case PermissionIssue::commandLineActions:
        return QStringLiteral("perm.issue.command_line");
    case PermissionIssue::consentNeeded:
        return QStringLiteral("perm.issue.consent_needed");
    case PermissionIssue::consentEachStart:
        return QStringLiteral("perm.issue.consent_each_start");
    case PermissionIssue::consentRefused:
        return QStringLiteral("perm.issue.consent_refused");
    case PermissionIssue::noPortal:
        return QStringLiteral("perm.issue.no_portal");
    }
    return {};
}

QString PermissionRow::actionKey(const PermissionReading& reading)
{
    // The issue is looked at before the state, so a refused consent offers a request even though
    // the state is no longer undetermined. Only issues without a case of their own fall through to
    // the state. A granted reading is not handled here; render() leaves this call out for it.
    switch (reading.issue) {
    // The desktop's own dialogs put these right.
    case PermissionIssue::consentNeeded:
    case PermissionIssue::consentEachStart:
    case PermissionIssue::consentRefused:
        return QStringLiteral("perm.action.request");
    case PermissionIssue::shortcutsUnbound:
        return QStringLiteral("perm.action.bind");
    // Nothing on this desktop can: the explanation is all there is.
    case PermissionIssue::noPortal:
        return {};
    default:
        return reading.state == PermissionState::undetermined ? QStringLiteral("perm.action.request")
                                                              : QStringLiteral("perm.action.open_settings");
    }
}

void PermissionRow::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // Rendering again also looks up the issue, granted and button texts afresh, so calling this
    // after a language change refreshes the whole row.
    render();
}

void PermissionRow::setReading(const PermissionReading& reading)
{
    m_reading = reading;
    render();
}

QString PermissionRow::issueText() const
{
    // isVisibleTo() asks whether the label would show once the row does, so the answer is right
    // even before the window is on screen; isVisible() would be false until then.
    return m_issue->isVisibleTo(this) ? m_issue->text() : QString();
}

void PermissionRow::render()
{
    const bool granted = m_reading.state == PermissionState::granted;
    m_badge->setPixmap(badge(m_icon, granted, devicePixelRatioF()));
    // A grant may come with a word on how (the command-line actions stand in for the shortcuts).
    const QString key = issueKey(m_reading.issue);
    m_issue->setText(key.isEmpty() ? QString() : L(key));
    // An explanation that comes with a grant is a side note in the secondary colour; without a
    // grant it is orange. HexArgb keeps the colour's alpha, which the plain name() would drop.
    m_issue->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(
                (granted ? Theme::textSecondary() : OnboardingWidgets::errorOrange()).name(QColor::HexArgb)));
    m_issue->setVisible(!key.isEmpty());
    m_granted->setVisible(granted);
    m_grantedText->setText(L(QStringLiteral("perm.granted")));
    const QString action = granted ? QString() : actionKey(m_reading);
    m_button->setVisible(!action.isEmpty());
    m_button->setText(action.isEmpty() ? QString() : L(action));
    m_button->updateGeometry();
    // The texts take the width the row leaves beside the trailing control (gaps around the texts,
    // the spacer and the control), so their height follows the lines they really have.
    QWidget* trailing = granted ? m_granted : static_cast<QWidget*>(m_button);
    // A hidden button takes no width, which leaves the texts its room. The texts of both controls
    // must be set before this point, because the size hint depends on them.
    const int trailingWidth = trailing->isVisibleTo(this) ? trailing->sizeHint().width() : 0;
    // The fixed parts leave 416 - 28 - 40 - 42 - 8 = 298 pixels, so a control 90 wide gives the
    // texts 208. This sum has to follow any change to the row's margins, gaps or spacer.
    const int textWidth =
        OnboardingWidgets::kContentWidth - 2 * kPadding - kBadgeSide - 3 * kGap - kSpacer - trailingWidth;
    m_title->setLineWidth(textWidth);
    m_subtitle->setLineWidth(textWidth);
    // The row's height is worked out here: nested box layouts do not pass a wrapped label's
    // height for its width up reliably, and a row cut short would hide its explanation.
    const int texts = m_title->heightForWidth(textWidth) + 2 + m_subtitle->heightForWidth(textWidth);
    // The 2 and the 8 repeat the spacings set in the constructor and must change with them. With a
    // title of 17 and a subtitle of 28, the texts take 47, more than the badge's 40; an issue of
    // 14 makes it 69, and the padding brings the row to 97.
    int height = std::max(kBadgeSide, texts);
    if (!key.isEmpty())
        height += 8 + m_issue->heightForWidth(kIssueWidth);
    setFixedHeight(height + 2 * kPadding);
    // The border depends on the state, which can change while the height stays the same, so a
    // repaint is asked for explicitly.
    update();
}

void PermissionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the one-pixel border falls on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    painter.fillPath(path, Theme::cardBackground());
    QColor border = Theme::hairline();
    if (m_reading.state == PermissionState::granted) {
        border = OnboardingWidgets::successGreen();
        border.setAlphaF(0.5);
    }
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}
