/*
 * Keeps each widget's list of cut texts in a dynamic property on the widget itself, so any QWidget
 * can take part without a base class and the notes vanish with it.
 */
#include "Murlowe/ui/DrawnText.h"

#include <QWidget>

namespace {
constexpr const char* kProperty = "murloweCutTexts";
}

namespace DrawnText {

QString elided(QWidget& owner, const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode,
               int width)
{
    const QString shown = metrics.elidedText(text, mode, width);
    noteCut(owner, text, shown != text);
    return shown;
}

void noteCut(QWidget& owner, const QString& text, bool cut)
{
    QStringList texts = cutTexts(owner);
    const bool noted = texts.contains(text);
    // Writes only on a change, so repeated paints neither add duplicates nor set the property
    // again.
    if (cut == noted)
        return;
    if (cut)
        texts.append(text);
    else
        texts.removeAll(text);
    owner.setProperty(kProperty, texts);
}

QStringList cutTexts(const QWidget& widget)
{
    return widget.property(kProperty).toStringList();
}

} // namespace DrawnText
