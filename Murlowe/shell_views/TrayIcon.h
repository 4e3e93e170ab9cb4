#pragma once

#include <QIcon>

// The tray's picture: the monochrome microphone of "menubar_icon" (the "mic.fill" symbol when the
// image is missing) in white with a dark outline, so it reads on light and dark panels alike,
// since a tray host does not tell the app its panel's colour. While an update is known a blue
// dot sits at its top-right corner.
namespace TrayIcon {

enum class UpdateDot { hidden, shown };

QIcon make(UpdateDot dot);
QPixmap picture(int pixelSize, UpdateDot dot);

} // namespace TrayIcon
