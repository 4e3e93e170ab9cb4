#include "Murlowe/onboarding/HotkeyDisplay.h"

#include "Murlowe/base/Theme.h"
#include "Murlowe/glossary/GlossaryWidgets.h"

#include <QPainter>
#include <QPainterPath>

HotkeyDisplay::HotkeyDisplay(QWidget* parent) : QWidget(parent)
{
    setFixedSize(240, 100);
    QFont font = GlossaryWidgets::pixelFont(44, QFont::Black);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
}

void HotkeyDisplay::setText(const QString& text)
{
    m_text = text;
    update();
}

void HotkeyDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    QPainterPath path;
    path.addRoundedRect(shape, 20, 20);
    painter.fillPath(path, Theme::accentSoft(shape));
    painter.setPen(Theme::navy());
    // A long key name shrinks to fit rather than spill out of the box.
    QFont fitted = font();
    while (fitted.pixelSize() > 16 && QFontMetrics(fitted).horizontalAdvance(m_text) > width() - 24)
        fitted.setPixelSize(fitted.pixelSize() - 2);
    painter.setFont(fitted);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
