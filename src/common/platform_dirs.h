#pragma once
// Where per-user settings and caches go when no XDG variable names a place:
// freedesktop.org's defaults on Linux, the Library folders on macOS
// (~/Library/Application Support, ~/Library/Caches). The program's own
// folder ("trellin") is added by the callers, the same on both.
#include <filesystem>

namespace trellin::platform_dirs {

enum class Style { xdg, apple };

#if defined(__APPLE__)
inline constexpr Style native_style = Style::apple;
#else
inline constexpr Style native_style = Style::xdg;
#endif

std::filesystem::path default_config_home(const std::filesystem::path& home, Style style = native_style);
std::filesystem::path default_cache_home(const std::filesystem::path& home, Style style = native_style);

}  // namespace trellin::platform_dirs
