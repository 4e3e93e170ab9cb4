#include "Murlowe/ui/UnsavedInput.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace {

constexpr const char* kUnsavedProperty = "murloweUnsavedInput";

} // namespace

void UnsavedInput::mark(QWidget& editor, bool unsaved)
{
    // An invalid value removes the property: an editor that was never marked looks the same.
    editor.setProperty(kUnsavedProperty, unsaved ? QVariant(true) : QVariant());
}

bool UnsavedInput::isOpen()
{
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.cbegin(), widgets.cend(),
                       [](const QWidget* widget) { return widget->property(kUnsavedProperty).toBool(); });
}
