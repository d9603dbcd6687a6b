/*
 * Manages the desktop entry that starts the program at login. Enabling builds the entry's text
 * from the program path, escaped for the Exec key, and writes it atomically; disabling removes the
 * file. An entry under the former file name is carried over by reading its on/off keys, writing
 * the new file if it was on, and only then deleting the old one. Failures are returned as Result
 * errors rather than thrown by these functions' own checks.
 */
#include "platform/linux/autostart.h"

#include "common/atomic_file.h"
#include "common/xdg_dirs.h"
#include "platform/linux/app_id.h"

#include <fmt/format.h>
#include <glib.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace trellin::platform::linux_shell {
namespace fs = std::filesystem;

Result<fs::path> autostart_file() {
    auto base = xdg::config_home();
    if (!base) return fail("cannot find the autostart folder: " + base.error().message);
    return *base / "autostart" / (std::string(app_id) + ".desktop");
}

// Derived from the current file's folder, so both names are looked for in the same place.
fs::path former_autostart_file(const fs::path& file) { return file.parent_path() / "trellin.desktop"; }

// Escapes in two layers, first as a quoted argument and then as a string value. For /opt/a$b the
// first gives "/opt/a\$b" with its quotes, and the second doubles the backslash: "/opt/a\\$b". The
// order matters, because the second pass must also see the backslashes the first one added.
Result<std::string> desktop_exec_value(std::string_view program) {
    if (program.empty() || program.front() != '/') {
        return fail(fmt::format("program path '{}' is not absolute", program));
    }
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and mistaken for control
    // characters. A line break in the path would end the Exec line and start another key.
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
            // Inside double quotes only these four need a backslash; the other reserved characters
            // are covered by the quotes.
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
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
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
        "Icon={}\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        *exec, app_id);
}

Result<> enable_autostart(const fs::path& file, std::string_view program) {
    auto entry = autostart_entry(program);
    // A path that cannot be written as Exec fails here, before an existing entry is touched.
    if (!entry) return std::unexpected(entry.error());
    return write_file_atomically(file, *entry);
}

Result<> disable_autostart(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    // A file that is already gone counts as disabled.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return fail(fmt::format("cannot remove {}: {}", file.string(), ec.message()));
    }
    return {};
}

namespace {

// Whether a readable entry still starts its program at login.
Result<bool> starts_at_login(const fs::path& entry) {
    constexpr const char* group = "Desktop Entry";
    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    const bool loaded =
        g_key_file_load_from_file(keys, entry.c_str(), G_KEY_FILE_NONE, &error) && g_key_file_has_group(keys, group);
    // Copied before the error is cleared. A file that parses but lacks the group leaves error
    // null, hence the second text.
    std::string reason = error ? error->message : "no [Desktop Entry] group";
    g_clear_error(&error);
    if (!loaded) {
        g_key_file_free(keys);
        return fail(fmt::format("cannot read {}: {}", entry.string(), reason));
    }
    // GLib reports an error both for a missing key and for a value that is not a boolean; either
    // way the given default applies.
    auto flag = [&](const char* key, bool absent) {
        GError* missing = nullptr;
        const bool value = g_key_file_get_boolean(keys, group, key, &missing);
        if (missing) {
            g_error_free(missing);
            return absent;
        }
        return value;
    };
    // An entry with neither key is on. Hidden=true turns it off whatever the other key says.
    const bool on = !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
    g_key_file_free(keys);
    return on;
}

}  // namespace

Result<FormerAutostart> carry_over_former_autostart(const fs::path& former, const fs::path& file,
                                                    std::string_view program) {
    std::error_code ec;
    if (!fs::exists(former, ec)) return FormerAutostart::absent;
    FormerAutostart outcome = FormerAutostart::superseded;
    // An entry already at the new place wins: the former one is not read, only removed, and the
    // outcome stays superseded.
    if (!fs::is_regular_file(file, ec)) {
        auto on = starts_at_login(former);
        if (!on) return std::unexpected(on.error());
        if (*on) {
            // Written before the former entry is removed, so if this fails the old entry remains
            // and a later call can try again.
            if (auto written = enable_autostart(file, program); !written) return std::unexpected(written.error());
            outcome = FormerAutostart::moved;
        } else {
            outcome = FormerAutostart::turned_off;
        }
    }
    if (auto removed = disable_autostart(former); !removed) return std::unexpected(removed.error());
    return outcome;
}

Result<fs::path> running_executable() {
    std::error_code ec;
    // The link's target is an absolute path, which desktop_exec_value requires.
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(fmt::format("cannot read /proc/self/exe: {}", ec.message()));
    return exe;
}

}  // namespace trellin::platform::linux_shell
