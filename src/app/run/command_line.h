#pragma once
// The command line: --help, --version and the speakers the user names
// (--add-speaker, --forget-speaker, --speakers). It is read before anything
// else starts, so all of them work without a display or a session bus.
#include "common/result.h"
#include "config/speaker_address.h"
#include "sonos/discovery.h"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trellin::app {

enum class CommandLineAction {
    run,             // no options: start the tray program
    show_help,       // print help_text() and exit 0
    show_version,    // print version_text() and exit 0
    refuse,          // an argument the program does not know: one line, exit 2
    add_speaker,     // check that a player answers at the address, then keep it
    forget_speaker,  // drop the address from the kept ones
    list_speakers,   // each kept address with the room answering there
    refuse_speaker,  // a malformed speaker address: one line, exit 1
};

struct CommandLine {
    CommandLineAction action = CommandLineAction::run;
    std::string error;                              // refuse, refuse_speaker: the line that says why, without a newline
    std::optional<config::SpeakerAddress> address;  // add_speaker, forget_speaker
};

inline constexpr int kUsageErrorStatus = 2;
inline constexpr int kCommandFailedStatus = 1;

// `args` are the arguments after the program's name. An unknown argument
// anywhere refuses them all (a typo is never silently dropped), as do two
// speaker commands together and a speaker option without its address;
// otherwise help wins over version, and version over a speaker command. A
// "-psn_..." argument (macOS's launcher) is ignored. --add-speaker and
// --forget-speaker take the next argument, or "=ADDRESS".
CommandLine parse_command_line(std::span<const std::string_view> args);

// The exit status of an action that ends the program at once; none for run.
std::optional<int> exit_status(CommandLineAction action);

// "Trellin <version> (commit <git describe at configure time, or unknown>)".
std::string version_text();

// What the program does, its options, its environment variables and where
// its settings and caches live (with this user's folders).
std::string help_text();

// What a speaker command printed and its exit status.
struct SpeakerCommandOutcome {
    std::string out;  // for standard output
    std::string err;  // for standard error
    int status = 0;
};
// The player at a host (sonos::ask_player_at, or a stand-in in tests).
using AskPlayer = std::function<boost::asio::awaitable<Result<sonos::SonosDevice>>(std::string host)>;
// Runs add_speaker, forget_speaker or list_speakers against the file of
// added speakers (config::added_speakers_file()), on an io_context of its own.
//   add:    "Added {room} ({household}) at {address}", else an error line, status 1
//   forget: "Forgot {address}", status 1 when it was not there
//   list:   "{address}\t{room}" per address, "-" for one where no player answers
SpeakerCommandOutcome run_speaker_command(const CommandLine& command, const std::filesystem::path& file,
                                          const AskPlayer& ask);

// The process entry's first step: for anything but a plain start, prints
// what was asked (help and version on standard output, a refusal on standard
// error) and returns the exit status. None: start the program.
std::optional<int> handle_command_line(int argc, const char* const* argv);

}  // namespace trellin::app
