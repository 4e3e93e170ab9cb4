/*
 * Draws a card whose look follows one number, m_progress, which runs from 0 (off) to 1 (on). A
 * flip of the switch and a call from outside both end in setOn(), which stores the value, updates
 * the status text and starts the animation. Each animation step writes m_progress and calls
 * applyLook(), which recolours the labels and asks the card and its badge to repaint. The badge
 * reads the same m_progress through a reference, so the two cannot drift apart.
 */
#include "Murlowe/ui/ToggleCard.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Switch.h"
#include "Murlowe/ui/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The 44 × 44 badge: the brand gradient with a white microphone while on, hairline grey while off.
class IconBadge final : public QWidget {
public:
    // Keeps a reference, not a copy: a repaint is enough to show the card's latest progress. The
    // number passed must therefore live as long as the badge paints.
    explicit IconBadge(const double& progress, QWidget* parent) : QWidget(parent), m_progress(progress)
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 11, 11);
        // Grey goes down at full strength and the gradient over it at m_progress, so at 0.5 both
        // show equally and at 0 only the grey remains.
        painter.fillPath(shape, Theme::hairline());
        painter.setOpacity(m_progress);
        painter.fillPath(shape, Theme::accent(QRectF(rect())));
        // The glyph carries the progress in its blended colour, so it is drawn opaque; otherwise
        // it would vanish while off.
        painter.setOpacity(1);
        const QColor glyph = Theme::blend(Theme::textSecondary(), Qt::white, m_progress);
        const QPixmap mic = Theme::symbol(QStringLiteral("mic.fill"), glyph, 18, devicePixelRatioF());
        // Centres the 18-pixel symbol: (44 − 18) / 2 leaves 13 on each side.
        painter.drawPixmap(QPointF((width() - 18) / 2.0, (height() - 18) / 2.0), mic);
    }

private:
    const double& m_progress;
};

} // namespace

ToggleCard::ToggleCard(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    m_badge = new IconBadge(m_progress, this);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_status = new QLabel(this);
    QFont statusFont = m_status->font();
    statusFont.setPixelSize(12);
    m_status->setFont(statusFont);
    // A long translation wraps rather than widen the card past its column.
    m_status->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_status);
    // The texts take what the switch leaves, so the switch sits at the trailing edge.
    row->addLayout(texts, 1);

    m_switch = new Switch(this);
    m_switch->setTint(Theme::brandBlue());
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Every flip by the user, a screen reader's toggle action included; setOn() flips it quietly.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        // Runs before the signal, so a receiver that asks isOn() already gets the new value.
        setOn(on);
        emit toggled(on);
    });

    m_animation.setDuration(180);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        applyLook();
    });

    Theme::applyCardShadow(this);

    followLanguage(this, &ToggleCard::retranslate);
    retranslate();
    applyLook();
}

void ToggleCard::setOn(bool on)
{
    if (m_switch->isChecked() != on) {
        // Without the blocker the switch's signal would come back through the lambda above and
        // announce an outside change as the user's.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(on);
    }
    // Comes after the switch is brought in line, and keeps a repeated value from restarting the
    // animation.
    if (m_on == on)
        return;
    m_on = on;
    retranslate();
    m_animation.stop();
    // Starts from where the look is now, not from the far end: turned off at 0.6, the card fades
    // from 0.6 to 0 without a jump.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(on ? 1.0 : 0.0);
    m_animation.start();
}

void ToggleCard::finishAnimation()
{
    // Stopped first, or a later step would overwrite the final progress.
    m_animation.stop();
    m_progress = m_on ? 1.0 : 0.0;
    applyLook();
    m_switch->finishAnimation();
}

void ToggleCard::retranslate()
{
    m_title->setText(L(QStringLiteral("app.name")));
    m_switch->setAccessibleName(L(QStringLiteral("dictation.switch")));
    m_status->setText(
        L(m_on ? QStringLiteral("toggle_card.active") : QStringLiteral("toggle_card.inactive")));
}

void ToggleCard::applyLook()
{
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Theme::navy());
    m_title->setPalette(titlePalette);
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText,
                           Theme::blend(Theme::textSecondary(), Theme::brandBlue(), m_progress));
    m_status->setPalette(statusPalette);
    m_badge->update();
    update();
}

void ToggleCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1-pixel outline, centred on its path, stays inside the
    // widget: at width 100 the path runs from 0.5 to 99.5.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, Theme::cornerRadius, Theme::cornerRadius);
    painter.fillPath(shape, Theme::cardBackground());
    painter.setOpacity(m_progress);
    painter.fillPath(shape, Theme::accentSoft(bounds));
    painter.setOpacity(1);
    painter.setPen(QPen(Theme::blend(Theme::hairline(), colorFromHex(0x2E6BFF, 0.35), m_progress), 1));
    painter.drawPath(shape);
}
