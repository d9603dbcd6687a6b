/*
 * Finds the per-user directories by trying sources in order. An absolute path in the XDG variable
 * wins; otherwise the home directory, from HOME or else the password database, goes to the
 * platform's default function. Failure to find a home is passed up as an error.
 */
#include "common/xdg_dirs.h"

#include "common/platform_dirs.h"

#include <pwd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace trellin::xdg {
namespace fs = std::filesystem;
namespace {

// The home directory from the password database, when $HOME is not set.
Result<fs::path> passwd_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it doubles and the lookup repeats. From 16384
    // bytes, seven doublings reach 2 MiB, the last size tried.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        if (buffer.size() > (1u << 20)) break;
        buffer.resize(buffer.size() * 2);
    }
    // A user without an entry leaves found null even when the call reports success.
    if (!found || !found->pw_dir || !*found->pw_dir) {
        return fail("cannot find the home directory: HOME is not set and the user has no entry");
    }
    return fs::path(found->pw_dir);
}

Result<fs::path> base_dir(const char* variable, fs::path (*platform_default)(const fs::path&, platform_dirs::Style)) {
    if (const char* value = std::getenv(variable); value && *value && fs::path(value).is_absolute()) {
        return fs::path(value);
    }
    auto home = home_dir();
    if (!home) return std::unexpected(home.error());
    return platform_default(*home, platform_dirs::native_style);
}

}  // namespace

Result<fs::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
    return passwd_home();
}

Result<fs::path> config_home() { return base_dir("XDG_CONFIG_HOME", platform_dirs::default_config_home); }
Result<fs::path> cache_home() { return base_dir("XDG_CACHE_HOME", platform_dirs::default_cache_home); }

}  // namespace trellin::xdg
