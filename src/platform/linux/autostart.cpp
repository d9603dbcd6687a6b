#include "platform/linux/autostart.h"

#include "common/atomic_file.h"
#include "common/xdg_dirs.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace trellin::platform::linux_shell {
namespace fs = std::filesystem;

Result<fs::path> autostart_file() {
    auto base = xdg::config_home();
    if (!base) return fail("cannot find the autostart folder: " + base.error().message);
    return *base / "autostart" / "trellin.desktop";
}

Result<std::string> desktop_exec_value(std::string_view program) {
    if (program.empty() || program.front() != '/') {
        return fail(fmt::format("program path '{}' is not absolute", program));
    }
    for (unsigned char c : program) {
        if (c < 0x20 || c == 0x7f) return fail("program path holds a control character");
    }
    // Characters that oblige quoting an Exec argument.
    constexpr std::string_view reserved = " \t\"'\\><~|&;$*?#()`";
    const bool needs_quotes = program.find_first_of(reserved) != std::string_view::npos;
    std::string arg;
    if (needs_quotes) {
        arg += '"';
        for (char c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
            arg += c;
        }
        arg += '"';
    } else {
        arg = program;
    }
    // Then the rules every value of type string follows: a literal backslash is
    // written "\\"; and a literal percent sign in Exec is "%%".
    std::string value;
    for (char c : arg) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}

Result<std::string> autostart_entry(std::string_view program) {
    auto exec = desktop_exec_value(program);
    if (!exec) return std::unexpected(exec.error());
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Trellin\n"
        "Comment=Control Sonos speakers from the tray\n"
        "Exec={}\n"
        "Icon=trellin\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        *exec);
}

Result<> enable_autostart(const fs::path& file, std::string_view program) {
    auto entry = autostart_entry(program);
    if (!entry) return std::unexpected(entry.error());
    return write_file_atomically(file, *entry);
}

Result<> disable_autostart(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return fail(fmt::format("cannot remove {}: {}", file.string(), ec.message()));
    }
    return {};
}

Result<fs::path> running_executable() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(fmt::format("cannot read /proc/self/exe: {}", ec.message()));
    return exe;
}

}  // namespace trellin::platform::linux_shell
