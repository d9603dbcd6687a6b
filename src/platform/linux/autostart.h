#pragma once
// Launch at login through XDG autostart: a desktop entry named after the
// application's identifier (com.vexlo.trellin.desktop) in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
#include "common/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace trellin::platform::linux_shell {

// $XDG_CONFIG_HOME/autostart/<app id>.desktop, or ~/.config/autostart/...
// Fails when neither XDG_CONFIG_HOME (absolute) nor HOME is set.
Result<std::filesystem::path> autostart_file();

// The entry earlier releases wrote, under the program's former name
// (trellin.desktop), in the same folder as `file`.
std::filesystem::path former_autostart_file(const std::filesystem::path& file);

enum class FormerAutostart {
    absent,      // no former entry
    moved,       // it started the program: `file` now does, for this program
    turned_off,  // the user had turned it off in the desktop's settings: removed
    superseded,  // `file` was there already: the former one removed
};

// Carries Launch at Login over from the former entry so that it keeps its
// meaning: an entry that still starts the program is written anew as `file`
// for `program` and the former one removed; one turned off (Hidden=true or
// X-GNOME-Autostart-enabled=false) is removed without a new one. An entry
// that cannot be read, or a failed write, leaves the former entry in place.
Result<FormerAutostart> carry_over_former_autostart(const std::filesystem::path& former,
                                                    const std::filesystem::path& file, std::string_view program);

// The Exec= value for a program path, quoted and escaped as desktop entries
// require. Fails for a relative path or one holding control characters.
Result<std::string> desktop_exec_value(std::string_view program);

// The whole entry that starts `program` with no arguments.
Result<std::string> autostart_entry(std::string_view program);

// Writes the entry for `program` atomically (temporary file, fsync, rename);
// the autostart folder is created when missing.
Result<> enable_autostart(const std::filesystem::path& file, std::string_view program);
// Removes the entry; an absent file is success.
Result<> disable_autostart(const std::filesystem::path& file);

// The absolute path of the running executable (/proc/self/exe).
Result<std::filesystem::path> running_executable();

}  // namespace trellin::platform::linux_shell
