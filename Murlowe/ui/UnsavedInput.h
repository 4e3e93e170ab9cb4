#pragma once

class QWidget;

// Whether the user is in the middle of typing something not saved yet, so that nothing restarts
// the program over it. An editor says so itself while its text differs from what is stored; the
// mark lives on the widget, so an editor that goes away takes it along.
namespace UnsavedInput {

// `editor` now holds text the user typed and has not saved, or no longer does.
void mark(QWidget& editor, bool unsaved);
// A marked editor is alive, or a modal window or a popup is open: either may hold typing.
bool isOpen();

} // namespace UnsavedInput
