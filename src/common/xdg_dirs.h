#pragma once
// The per-user base directories, as freedesktop.org defines them.
// A variable that is unset, empty or relative is ignored; then the default
// under the home directory ($HOME, else the password database) applies: on
// macOS the Library folders (common/platform_dirs.h).
#include "common/result.h"

#include <filesystem>

namespace trellin::xdg {

Result<std::filesystem::path> home_dir();
Result<std::filesystem::path> config_home();  // $XDG_CONFIG_HOME, ~/.config (macOS: ~/Library/Application Support)
Result<std::filesystem::path> cache_home();   // $XDG_CACHE_HOME, ~/.cache (macOS: ~/Library/Caches)

}  // namespace trellin::xdg
