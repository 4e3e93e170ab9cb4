#pragma once

#include <QString>

// The app's own look for the stock controls every screen uses — scroll bars (thin, without arrow
// buttons), drop-down lists and menus — laid over the light Fusion style the app starts with.
namespace ControlStyle {

QString styleSheet();
// Sets it on the running application.
void apply();
// The app is drawn light whatever the desktop's colour scheme: the Fusion style, its own light
// palette, and the style sheet above.
void useLightAppearance();

} // namespace ControlStyle
