/*
 * Paints a lightly tinted rounded card that holds an icon, a percentage label and a thin bar.
 * Progress comes in through setProgress, which stores the raw value; text() and barValue() then
 * each derive their own reading of it. The label is rebuilt on that call alone, so a change of
 * language reaches it once the owner passes the progress again.
 */
#include "Murlowe/shell_views/PostProcDownloadBadge.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <cmath>

namespace {
constexpr int kBarSteps = 1000;
}

PostProcDownloadBadge::PostProcDownloadBadge(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 9, 12, 9);
    column->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        Theme::symbol(QStringLiteral("wand.and.stars"), Theme::brandBlue(), 13, devicePixelRatioF()));
    row->addWidget(icon);
    m_label = new QLabel(this);
    QFont font = m_label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary().name()));
    row->addWidget(m_label, 1);
    column->addLayout(row);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                             .arg(Theme::hairline().name(), Theme::brandBlue().name()));
    column->addWidget(m_bar);
    // Label and bar must both exist by now, since setProgress writes to them; the call also gives
    // the label its first text.
    setProgress(0);
}

void PostProcDownloadBadge::setProgress(double progress)
{
    m_progress = progress;
    m_label->setText(text());
    m_bar->setValue(barValue());
}

QString PostProcDownloadBadge::text() const
{
    // The finite test keeps NaN and infinity away from the integer cast below. 0.125 gives 12.5
    // and so 13, and 1.2 gives 120.
    const double percent = std::isfinite(m_progress) ? std::round(m_progress * 100) : 0;
    return L(QStringLiteral("settings.postproc.downloading"), static_cast<long long>(percent));
}

int PostProcDownloadBadge::barValue() const
{
    // Clamping before scaling keeps the result within the bar's range: 0.125 gives 125, 1.2 gives
    // 1000.
    const double clamped = std::isfinite(m_progress) ? std::clamp(m_progress, 0.0, 1.0) : 0.0;
    return static_cast<int>(std::lround(clamped * kBarSteps));
}

void PostProcDownloadBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = Theme::brandBlue();
    tint.setAlphaF(0.08);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, tint);
}
