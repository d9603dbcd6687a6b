#pragma once
// The command line: --help and --version. It is read before anything else
// starts, so both work without a display or a session bus and never reach a
// copy of the program that is already running.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trellin::app {

enum class CommandLineAction {
    run,           // no options: start the tray program
    show_help,     // print help_text() and exit 0
    show_version,  // print version_text() and exit 0
    refuse,        // an argument the program does not know: one line, exit 2
};

struct CommandLine {
    CommandLineAction action = CommandLineAction::run;
    std::string error;  // refuse: the line that says why, without a newline
};

inline constexpr int kUsageErrorStatus = 2;

// `args` are the arguments after the program's name. An unknown argument
// anywhere refuses them all (a typo is never silently dropped); otherwise
// help wins over version. A "-psn_..." argument (macOS's launcher) is ignored.
CommandLine parse_command_line(std::span<const std::string_view> args);

// The exit status of an action that ends the program at once; none for run.
std::optional<int> exit_status(CommandLineAction action);

// "Trellin <version> (commit <git describe at configure time, or unknown>)".
std::string version_text();

// What the program does, its options, its environment variables and where
// its settings and caches live (with this user's folders).
std::string help_text();

// The process entry's first step: for anything but a plain start, prints
// what was asked (help and version on standard output, a refusal on standard
// error) and returns the exit status. None: start the program.
std::optional<int> handle_command_line(int argc, const char* const* argv);

}  // namespace trellin::app
