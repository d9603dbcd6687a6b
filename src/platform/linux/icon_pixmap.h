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

// A template image's drawing is shown dark inside a light outline, so that it
// reads on light panels (the dark glyph) and on dark ones (the light rim)
// alike: the pixmap is only the fallback for hosts that draw no themed icon,
// and it cannot know the panel's colour.
inline constexpr std::uint8_t template_glyph[3] = {0x1C, 0x1F, 0x21};
inline constexpr std::uint8_t template_outline[3] = {0xF6, 0xF5, 0xF4};
// The outline's width in pixels of a 44-pixel image; it scales with the image.
inline constexpr double template_outline_width_44 = 2.5;

// Converts a decoded image. A template image keeps only its alpha channel (the
// drawing), drawn as above; any other image keeps its colours.
// Fails when the pixel buffer does not match the stated size.
Result<IconPixmap> to_icon_pixmap(const Image& image, bool template_image);

}  // namespace trellin::platform::linux_shell
