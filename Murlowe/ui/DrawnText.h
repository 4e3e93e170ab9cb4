#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

class QWidget;

// Text a widget paints or sets itself, cut to the room it has. The owner keeps a note of every
// text it could not show whole, so a check of the screens finds what a reader cannot see.
namespace DrawnText {

QString elided(QWidget& owner, const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode,
               int width);
// Records whether `text` is shown whole, for an owner that cuts it some other way.
void noteCut(QWidget& owner, const QString& text, bool cut);
// The texts `widget` shows cut, as of its last paint.
QStringList cutTexts(const QWidget& widget);

} // namespace DrawnText
