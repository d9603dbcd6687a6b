/*
 * Appends the platform's fixed subfolder to the given home directory; it neither reads the
 * environment nor touches the disk.
 */
#include "common/platform_dirs.h"

namespace trellin::platform_dirs {

std::filesystem::path default_config_home(const std::filesystem::path& home, Style style) {
    return style == Style::apple ? home / "Library/Application Support" : home / ".config";
}

std::filesystem::path default_cache_home(const std::filesystem::path& home, Style style) {
    return style == Style::apple ? home / "Library/Caches" : home / ".cache";
}

}  // namespace trellin::platform_dirs
