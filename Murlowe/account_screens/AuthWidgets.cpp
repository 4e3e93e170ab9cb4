/*
 * Builds the styled field, link button and title pair that the sign-in blocks share. The functions
 * make new objects and keep no state, so placing the results in a layout, filling in texts and
 * connecting signals stay with the caller.
 */
#include "Murlowe/account_screens/AuthWidgets.h"

#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace AuthWidgets {

QLineEdit* inputField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFont(Widgets::pixelFont(12));
    field->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; "
                       "border-radius: 9px; padding: 10px 11px; }")
            .arg(Theme::navy().name(), Theme::cardBackground().name(), Theme::hairline().name()));
    field->setCursor(Qt::IBeamCursor);
    return field;
}

QPushButton* linkButton(int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFont(Widgets::pixelFont(pixelSize, weight));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 2px 0px; }")
            .arg(color.name()));
    return button;
}

// Both labels start empty and are handed back through the reference parameters, so the caller can
// set their texts later. They already belong to parent, but the returned layout has no owner until
// it is added to another layout.
QVBoxLayout* heading(int titlePixelSize, int spacing, QWidget* parent, QLabel*& title, QLabel*& subtitle)
{
    auto* texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    title = Widgets::label(QString(), titlePixelSize, QFont::Bold, Theme::navy(), parent);
    subtitle = Widgets::label(QString(), 12, QFont::Normal, Theme::textSecondary(), parent);
    for (QLabel* label : {title, subtitle}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        // Otherwise QLabel guesses the format, and a text that looks like markup would be rendered
        // rather than shown as it stands.
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
    }
    return texts;
}

} // namespace AuthWidgets
