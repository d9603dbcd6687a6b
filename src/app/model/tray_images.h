#pragma once
// The artwork compiled into the program: the four tray images (44x44 RGBA,
// the drawing in the alpha channel) and the About page logo (128x128 RGBA).
#include "common/result.h"
#include "platform/shell.h"

#include <span>
#include <string>

namespace trellin::app {

enum class TrayImage { no_connection, speaker, pause, play };

// The PNG bytes of one tray image.
std::span<const unsigned char> tray_png(TrayImage image);
// The themed (symbolic) icon that draws the same picture, for desktops that
// colour tray icons themselves: "trellin-speaker-symbolic", ...
std::string tray_icon_name(TrayImage image);
// The PNG bytes of the logo.
std::span<const unsigned char> logo_png();

// Decodes a PNG into straight 8-bit RGBA. Malformed input gives an error.
Result<platform::Image> decode_png(std::span<const unsigned char> png);

}  // namespace trellin::app
