/*
 * Stacks a bold title over a wrapping message and keeps both at the top with a stretch below.
 */
#include "Murlowe/app/PlaceholderScreen.h"

#include "Murlowe/base/Theme.h"
#include "Murlowe/glossary/GlossaryWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& message, QSize size,
                                     QWidget* parent)
    : QWidget(parent)
{
    // A default QSize() is -1 by -1 and invalid, which leaves the page to its layout.
    if (size.isValid())
        setFixedSize(size);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(8);
    QLabel* heading = GlossaryWidgets::label(title, 22, QFont::Bold, Theme::navy(), this);
    // QLabel otherwise guesses the format, and text that looks like tags would be rendered as
    // markup.
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    QLabel* body = GlossaryWidgets::label(message, 13, QFont::Normal, Theme::textSecondary(), this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(body);
    column->addStretch(1);
}
