#pragma once

class QDialog;

// Draws a dialog as one of the app's sheets: without the window manager's title bar, edged by a
// hairline border, and centred on the window it belongs to each time it is shown.
namespace SheetFrame {

// Call before the dialog is first shown.
void adopt(QDialog& dialog);

} // namespace SheetFrame
