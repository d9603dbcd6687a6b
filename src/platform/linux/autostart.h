#pragma once
// Launch at login through XDG autostart: a desktop entry named trellin.desktop
// in $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
#include "common/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace trellin::platform::linux_shell {

// $XDG_CONFIG_HOME/autostart/trellin.desktop, or ~/.config/autostart/...
// Fails when neither XDG_CONFIG_HOME (absolute) nor HOME is set.
Result<std::filesystem::path> autostart_file();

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
