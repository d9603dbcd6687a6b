#pragma once
// The per-user base directories, as freedesktop.org defines them.
// A variable that is unset, empty or relative is ignored; then the default
// under the home directory ($HOME, else the password database) applies.
#include "common/result.h"

#include <filesystem>

namespace trellin::xdg {

Result<std::filesystem::path> home_dir();
Result<std::filesystem::path> config_home();  // $XDG_CONFIG_HOME, ~/.config
Result<std::filesystem::path> cache_home();   // $XDG_CACHE_HOME, ~/.cache

}  // namespace trellin::xdg
