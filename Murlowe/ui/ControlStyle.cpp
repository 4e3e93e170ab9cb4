/*
 * Builds one application-wide style sheet from the theme's colours and installs it on the running
 * application. useLightAppearance() does the whole setup in order: base style, then palette, then
 * sheet; apply() sets the sheet alone. Both need an existing QApplication.
 */
#include "Murlowe/ui/ControlStyle.h"

#include "Murlowe/ui/Theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace ControlStyle {
namespace {

// QColor::name() yields #rrggbb without alpha, so translucent colours are written out here.
// `alpha` is a fraction from 0 to 1 and replaces the alpha `color` has.
QString rgba(const QColor& color, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

} // namespace

QString styleSheet()
{
    const QString navy = Theme::navy().name();
    const QString hairline = Theme::hairline().name();
    const QString blue = Theme::brandBlue().name();
    const QString handle = rgba(Theme::navy(), 0.22);
    const QString handleHover = rgba(Theme::navy(), 0.38);
    const QString highlight = rgba(Theme::brandBlue(), 0.12);
    // The arguments at the end fill the numbers in order: %1 and %2 the scroll handle at rest and
    // when hovered or pressed, %3 text, %4 borders and separators, %5 and %6 the list's border on
    // hover and focus, %7 disabled text, %8 the selected entry. One arg() call fills them all, and
    // a number may occur many times. A new colour goes at the end of both, or the numbers after it
    // shift. The handle is 10 pixels less two margins of 2, so 6 thick, and its radius of 3 rounds
    // the ends fully.
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; border: none; }"
               "QScrollBar::handle { background: %1; border-radius: 3px; }"
               "QScrollBar::handle:vertical { min-height: 32px; margin: 2px 2px 2px 2px; }"
               "QScrollBar::handle:horizontal { min-width: 32px; margin: 2px 2px 2px 2px; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: "
               "none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               "QComboBox { background: white; color: %3; border: 1px solid %4; border-radius: 8px;"
               " padding: 5px 10px; min-height: 20px; }"
               "QComboBox:hover { border-color: %5; }"
               "QComboBox:focus { border: 1px solid %6; }"
               "QComboBox:disabled { color: %7; }"
               "QComboBox::drop-down { border: none; width: 24px; }"
               "QComboBox::down-arrow { image: url(:/icons/chevron.down.svg); width: 10px; height: 10px; }"
               "QComboBox QAbstractItemView { background: white; color: %3; border: 1px solid %4;"
               " padding: 4px; outline: 0; selection-background-color: %8; selection-color: %3; }"
               "QMenu { background: white; color: %3; border: 1px solid %4; padding: 5px; }"
               "QMenu::item { padding: 6px 18px; border-radius: 6px; background: transparent; }"
               "QMenu::item:selected { background: %8; }"
               "QMenu::item:disabled { color: %7; }"
               "QMenu::separator { height: 1px; background: %4; margin: 4px 8px; }")
        .arg(handle, handleHover, navy, hairline, rgba(Theme::navy(), 0.25), blue,
             Theme::textSecondary().name(), highlight);
}

void apply()
{
    // Replaces the application's whole style sheet, so rules set there by other code would be
    // lost.
    qApp->setStyleSheet(styleSheet());
}

// The order matters: the palette is read from the style just installed, and would be the former
// style's if the first two lines were swapped. The application takes ownership of the created
// style.
void useLightAppearance()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    apply();
}

} // namespace ControlStyle
