/*
 * Turns a decoded RGBA image into the ARGB bytes of a tray pixmap. The size and the buffer are
 * checked first; then a plain image only has its bytes reordered. A template image is drawn in two
 * fixed colours: its alpha is widened into a rim, and the glyph is blended over that rim pixel by
 * pixel.
 */
#include "platform/linux/icon_pixmap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace trellin::platform::linux_shell {
namespace {

// The outline's coverage: each drawn pixel spreads its alpha over a disc of
// `radius`, with a one-pixel soft edge.
std::vector<double> dilate(const Image& image, double radius) {
    const int w = image.width, h = image.height;
    // Beyond radius + 0.5 the weight is 0, so this window misses nothing: a radius of 2.5 reaches
    // 3 pixels each way.
    const int reach = static_cast<int>(std::ceil(radius + 0.5));
    std::vector<double> out(static_cast<std::size_t>(w) * h, 0.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double best = 0.0;
            for (int dy = -reach; dy <= reach; ++dy) {
                const int sy = y + dy;
                if (sy < 0 || sy >= h) continue;
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int sx = x + dx;
                    if (sx < 0 || sx >= w) continue;
                    // For a radius of 2.5, a distance of 2 weighs 1, 2.5 weighs 0.5 and 3 weighs
                    // 0.
                    const double weight = std::clamp(radius + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
                    const double alpha = image.rgba[(static_cast<std::size_t>(sy) * w + sx) * 4 + 3] / 255.0;
                    // The strongest neighbour counts, not the sum, so coverage stays within 0 to
                    // 1.
                    best = std::max(best, alpha * weight);
                }
            }
            out[static_cast<std::size_t>(y) * w + x] = best;
        }
    }
    return out;
}

// Clamped before the cast, which would wrap a value above 255.
std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

Result<IconPixmap> to_icon_pixmap(const Image& image, bool template_image) {
    if (image.width <= 0 || image.height <= 0 || image.width > 4096 || image.height > 4096) {
        return fail(fmt::format("icon size {}x{} is out of range", image.width, image.height));
    }
    const auto pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.rgba.size() != pixels * 4) {
        return fail(fmt::format("icon of {}x{} has {} bytes, not {}", image.width, image.height, image.rgba.size(),
                                pixels * 4));
    }
    IconPixmap out{image.width, image.height, std::vector<std::uint8_t>(pixels * 4)};
    if (!template_image) {
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* in = &image.rgba[i * 4];
            std::uint8_t* px = &out.argb[i * 4];
            px[0] = in[3];
            px[1] = in[0];
            px[2] = in[1];
            px[3] = in[2];
        }
        return out;
    }
    const double radius = template_outline_width_44 * std::max(image.width, image.height) / 44.0;
    const std::vector<double> rim = dilate(image, radius);
    for (std::size_t i = 0; i < pixels; ++i) {
        // The glyph over its outline ("over" compositing, straight alpha).
        const double glyph = image.rgba[i * 4 + 3] / 255.0;
        // The rim shows only where the glyph lets it through. With glyph 0.5 and rim 1, under is
        // 0.5 and alpha 1, so red is (28 + 246) / 2 = 137.
        const double under = rim[i] * (1.0 - glyph);
        const double alpha = glyph + under;
        std::uint8_t* px = &out.argb[i * 4];
        px[0] = to_byte(alpha * 255.0);
        for (int c = 0; c < 3; ++c) {
            // A pixel with no coverage takes the glyph colour, which avoids a division by zero.
            px[1 + c] = alpha > 0 ? to_byte((template_glyph[c] * glyph + template_outline[c] * under) / alpha)
                                  : template_glyph[c];
        }
    }
    return out;
}

}  // namespace trellin::platform::linux_shell
