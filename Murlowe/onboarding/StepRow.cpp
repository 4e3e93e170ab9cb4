/*
 * Shows one checklist line as a title behind a status icon. All four icons are built once and sit
 * side by side in the layout; setState() shows the one that fits and hides the others, so a change
 * of state creates no widgets.
 */
#include "Murlowe/onboarding/StepRow.h"

#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/ui/ActivitySpinner.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kIconSide = 18;

QPixmap pendingCircle(qreal ratio)
{
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it holds
    // 36 by 36 pixels, while the drawing below still counts to 18.
    QPixmap pixmap(QSize(kIconSide, kIconSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::hairline(), 1.5));
    // The 1.5 pen reaches 0.75 beyond the outline, so the inset of 1 keeps the ring from being cut
    // off at the edge.
    painter.drawEllipse(QRectF(1, 1, kIconSide - 2, kIconSide - 2));
    return pixmap;
}

} // namespace

StepRow::StepRow(QString title, StepRowState state, QWidget* parent) : QWidget(parent), m_state(state)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_circle = new QLabel(this);
    m_circle->setFixedSize(kIconSide, kIconSide);
    m_circle->setPixmap(pendingCircle(devicePixelRatioF()));
    // The spinner is scaled down inside the icon's frame.
    auto* spinnerFrame = new QWidget(this);
    spinnerFrame->setFixedSize(kIconSide, kIconSide);
    m_spinner = new ActivitySpinner(10, spinnerFrame);
    // (18 - 10) / 2 = 4 on each side centres the spinner in its frame.
    m_spinner->move(4, 4);
    m_check = Widgets::symbolLabel(QStringLiteral("checkmark.circle.fill"), OnboardingWidgets::successGreen(),
                                   kIconSide, this);
    m_failure = Widgets::symbolLabel(QStringLiteral("exclamationmark.circle.fill"),
                                     OnboardingWidgets::errorOrange(), kIconSide, this);
    m_title = new QLabel(std::move(title), this);
    row->addWidget(m_circle);
    row->addWidget(spinnerFrame);
    row->addWidget(m_check);
    row->addWidget(m_failure);
    row->addWidget(m_title, 1);
    setState(state);
}

void StepRow::setTitle(const QString& title)
{
    m_title->setText(title);
}

void StepRow::setState(StepRowState state)
{
    m_state = state;
    m_circle->setVisible(state == StepRowState::pending);
    // The frame is the item in the layout, so it is hidden rather than the spinner alone;
    // otherwise its 18 pixels would stay and push the title aside.
    m_spinner->parentWidget()->setVisible(state == StepRowState::running);
    m_check->setVisible(state == StepRowState::done);
    m_failure->setVisible(state == StepRowState::failed);
    m_title->setFont(
        Widgets::pixelFont(13, state == StepRowState::running ? QFont::DemiBold : QFont::Medium));
    const QColor color = state == StepRowState::pending ? Theme::textSecondary() : Theme::navy();
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}
