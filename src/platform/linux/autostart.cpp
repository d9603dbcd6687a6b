#include "platform/linux/autostart.h"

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
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config && *config && fs::path(config).is_absolute()) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return fail("cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME is set");
        base = fs::path(home) / ".config";
    }
    return base / "autostart" / "trellin.desktop";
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

namespace {

Result<> write_all(int fd, std::string_view data, const fs::path& path) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(fmt::format("cannot write {}: {}", path.string(), std::strerror(errno)));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

Result<> enable_autostart(const fs::path& file, std::string_view program) {
    auto entry = autostart_entry(program);
    if (!entry) return std::unexpected(entry.error());
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return fail(fmt::format("cannot create {}: {}", file.parent_path().string(), ec.message()));

    fs::path tmp = file;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(fmt::format("cannot create {}: {}", tmp.string(), std::strerror(errno)));
    auto written = write_all(fd, *entry, tmp);
    if (written && ::fsync(fd) != 0) {
        written = fail(fmt::format("cannot sync {}: {}", tmp.string(), std::strerror(errno)));
    }
    ::close(fd);
    if (!written) {
        fs::remove(tmp, ec);
        return written;
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return fail(fmt::format("cannot rename {} to {}: {}", tmp.string(), file.string(), ec.message()));
    }
    return {};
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
