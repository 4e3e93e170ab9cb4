/*
 * Shows a warning symbol, a wrapping text and a link button in one row on a faint orange panel.
 * The text is rebuilt from the stored memory figure whenever that figure or the interface language
 * changes. A press of the button is only passed on as disableRequested; the setting itself is left
 * to whoever listens.
 */
#include "Murlowe/settings/LowMemoryHint.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
const QColor kOrange = colorFromHex(0xFF9500);
}

LowMemoryHint::LowMemoryHint(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(Widgets::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), kOrange, 12, this),
                   0, Qt::AlignTop);
    m_text = Widgets::label(QString(), 11, QFont::Normal, Theme::textSecondary(), this);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1, Qt::AlignTop);
    row->addSpacing(8);
    m_button = Widgets::linkButton(11, this);
    row->addWidget(m_button, 0, Qt::AlignTop);
    connect(m_button, &QPushButton::clicked, this, &LowMemoryHint::disableRequested);
    followLanguage(this, &LowMemoryHint::retranslate);
    // Gives the first texts; until setMemoryGb is called the hint is built with 0.
    retranslate();
}

void LowMemoryHint::setMemoryGb(int gigabytes)
{
    m_memoryGb = gigabytes;
    // The number is part of the translated sentence, so the whole text is looked up again.
    retranslate();
}

QString LowMemoryHint::text() const
{
    return m_text->text();
}

void LowMemoryHint::retranslate()
{
    m_text->setText(L(QStringLiteral("settings.postproc.lowmem_hint"), m_memoryGb));
    m_button->setText(L(QStringLiteral("settings.postproc.lowmem_disable")));
}

void LowMemoryHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = kOrange;
    // At 8 percent opacity the background shows through the tint.
    fill.setAlphaF(0.08);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, fill);
}
