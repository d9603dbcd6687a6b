#include "platform/linux/icon_pixmap.h"

#include <fmt/format.h>

namespace trellin::platform::linux_shell {

Result<IconPixmap> to_icon_pixmap(const Image& image, bool template_image) {
    if (image.width <= 0 || image.height <= 0 || image.width > 4096 || image.height > 4096) {
        return fail(fmt::format("icon size {}x{} is out of range", image.width, image.height));
    }
    const auto pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.rgba.size() != pixels * 4) {
        return fail(fmt::format("icon of {}x{} has {} bytes, not {}", image.width, image.height,
                                image.rgba.size(), pixels * 4));
    }
    IconPixmap out{image.width, image.height, std::vector<std::uint8_t>(pixels * 4)};
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* in = &image.rgba[i * 4];
        std::uint8_t* px = &out.argb[i * 4];
        px[0] = in[3];
        if (template_image) {
            px[1] = px[2] = px[3] = template_grey;
        } else {
            px[1] = in[0];
            px[2] = in[1];
            px[3] = in[2];
        }
    }
    return out;
}

}  // namespace trellin::platform::linux_shell
