#pragma once
// StatusNotifierItem pixmaps: ARGB32 in network byte order, as the item
// protocol carries them in IconPixmap's a(iiay).
#include "common/result.h"
#include "platform/shell.h"

#include <cstdint>
#include <vector>

namespace trellin::platform::linux_shell {

struct IconPixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;  // A, R, G, B per pixel, row-major
    bool operator==(const IconPixmap&) const = default;
};

// The neutral light grey that template images are drawn in: legible on the dark
// panels most desktops use, and still visible on light ones.
inline constexpr std::uint8_t template_grey = 0xDC;

// Converts a decoded image. A template image keeps only its alpha channel (the
// drawing), coloured template_grey; any other image keeps its colours.
// Fails when the pixel buffer does not match the stated size.
Result<IconPixmap> to_icon_pixmap(const Image& image, bool template_image);

}  // namespace trellin::platform::linux_shell
