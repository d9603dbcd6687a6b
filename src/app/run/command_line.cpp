/*
 * Parses the program's arguments, and carries out those that ask for something other than a plain
 * start. handle_command_line runs the whole path: parse_command_line yields one command or a
 * refusal, exit_status tells whether the program should start normally, and the text or speaker
 * command then runs to its end. Speaker commands are coroutines driven on an io_context of their
 * own, so they need no running app. Their output and errors are gathered in an outcome and printed
 * only afterwards.
 */
#include "app/run/command_line.h"

#include "app/run/build_commit.h"
#include "common/run_all.h"
#include "common/xdg_dirs.h"
#include "config/added_speakers.h"
#include "sonos/direct_look.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <vector>

namespace trellin::app {
namespace {

constexpr std::string_view kProgram = "trellin";

// An argument as the refusal shows it: on one line whatever it holds.
std::string printable(std::string_view arg) {
    // Control bytes become '?', so "a" and "b" with a newline between them show as "a?b". The cast
    // matters where char is signed: without it the bytes of UTF-8 letters would be negative, count
    // as below 0x20 and be replaced too.
    std::string shown;
    for (char c : arg) {
        const auto byte = static_cast<unsigned char>(c);
        shown += (byte < 0x20 || byte == 0x7f) ? '?' : c;
    }
    return shown;
}

std::string refusal(std::string_view arg) {
    // A lone "-" is an unexpected argument, while "-x" is an unknown option.
    const bool looks_like_option = arg.size() > 1 && arg.front() == '-';
    return fmt::format("{}: {} '{}'; '{} --help' lists the options", kProgram,
                       looks_like_option ? "unknown option" : "unexpected argument", printable(arg), kProgram);
}

#if defined(__APPLE__)
constexpr std::string_view kWhere = "menu bar";
constexpr std::string_view kDefaultConfig = "~/Library/Application Support";
constexpr std::string_view kDefaultCache = "~/Library/Caches";
#else
constexpr std::string_view kWhere = "tray";
constexpr std::string_view kDefaultConfig = "~/.config";
constexpr std::string_view kDefaultCache = "~/.cache";
#endif

// "here: <folder>" for this user, or nothing when there is no home.
std::string here(const Result<std::filesystem::path>& base) {
    // The folder is only a hint in the help text, so a failed lookup drops the line and the help
    // still prints.
    if (!base) return {};
    return fmt::format("            here: {}\n", (*base / "trellin").string());
}

}  // namespace

// Reads all arguments before choosing, so a bad argument is refused even when --help stands before
// it. The first refusal ends the parse; of the speaker commands at most one is accepted.
CommandLine parse_command_line(std::span<const std::string_view> args) {
    bool help = false;
    bool version = false;
    std::optional<CommandLine> speaker;  // the one speaker command
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg.starts_with("-psn_")) {
            // The process serial number macOS's launcher may add when the
            // app is opened from the Finder: not the user's.
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        std::optional<CommandLine> command;
        if (arg == "--speakers") {
            command = CommandLine{CommandLineAction::list_speakers, {}, {}};
        } else {
            // A prefix match only proposes the action, so that both "--add-speaker ADDRESS" and
            // "--add-speaker=ADDRESS" get here; the check below rejects longer words.
            const auto action = arg.starts_with("--add-speaker")      ? CommandLineAction::add_speaker
                                : arg.starts_with("--forget-speaker") ? CommandLineAction::forget_speaker
                                                                      : CommandLineAction::refuse;
            const std::string_view option =
                action == CommandLineAction::add_speaker ? "--add-speaker" : "--forget-speaker";
            // "--add-speakers" passes the prefix match but has 's' where '=' must stand, so it is
            // refused. For an unmatched argument the first condition decides, and the option name
            // picked above goes unused.
            if (action == CommandLineAction::refuse || (arg.size() > option.size() && arg[option.size()] != '=')) {
                return {CommandLineAction::refuse, refusal(arg), {}};
            }
            std::optional<std::string_view> operand;
            if (arg.size() > option.size()) {
                // "--add-speaker=den" gives "den"; with nothing after the '=' the operand is empty
                // but present, and goes on to the address parser.
                operand = arg.substr(option.size() + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like and moves past it, so in
                // "--add-speaker --help" the second word is read as an address, not as a request
                // for help.
                operand = args[++i];
            }
            if (!operand) {
                return {CommandLineAction::refuse,
                        fmt::format("{}: {} needs an ADDRESS (a host name or IPv4 address)", kProgram, option),
                        {}};
            }
            auto address = config::parse_speaker_address(*operand);
            if (!address) {
                // A malformed address has an action of its own because it exits with the status of
                // a failed command, not that of a usage error.
                return {CommandLineAction::refuse_speaker,
                        fmt::format("{}: '{}': {}", kProgram, printable(*operand), address.error().message),
                        {}};
            }
            command = CommandLine{action, {}, std::move(*address)};
        }
        // Checked after the operand is parsed, so a bad address in a second command is reported
        // before the clash. Repeating the same command counts as a clash too.
        if (speaker) {
            return {CommandLineAction::refuse,
                    fmt::format("{}: one of --add-speaker, --forget-speaker and --speakers at a time", kProgram),
                    {}};
        }
        speaker = std::move(command);
    }
    // Help wins over version, and both win over a speaker command, which is then dropped without
    // being run.
    if (help) return {CommandLineAction::show_help, {}, {}};
    if (version) return {CommandLineAction::show_version, {}, {}};
    if (speaker) return std::move(*speaker);
    return {};
}

// Nothing means start the program as usual; a value means exit. For the speaker commands the 0 is
// provisional, and handle_command_line replaces it with the outcome's status.
std::optional<int> exit_status(CommandLineAction action) {
    switch (action) {
    case CommandLineAction::run: return std::nullopt;
    case CommandLineAction::show_help:
    case CommandLineAction::show_version: return 0;
    case CommandLineAction::refuse: return kUsageErrorStatus;
    case CommandLineAction::refuse_speaker: return kCommandFailedStatus;
    // Decided by how the command went; these stand for "not a plain start".
    case CommandLineAction::add_speaker:
    case CommandLineAction::forget_speaker:
    case CommandLineAction::list_speakers: return 0;
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new action is not handled.
    return kUsageErrorStatus;
}

std::string version_text() { return fmt::format("Trellin {} (commit {})\n", TRELLIN_VERSION, build_commit()); }

std::string help_text() {
    // This piece goes through fmt, with {0} the program, {1} where its icon sits and {2} the
    // settings folder; a literal brace added here must be doubled.
    std::string text = fmt::format(
        "Usage: {0} [--help | --version]\n"
        "       {0} --add-speaker ADDRESS | --forget-speaker ADDRESS | --speakers\n"
        "\n"
        "Trellin controls the Sonos speakers on the local network from the {1}:\n"
        "choose a group or speaker, play and pause, mute, set the volume (also by\n"
        "scrolling over the icon), start a Sonos favorite, and use the keyboard's\n"
        "media keys. Started without options it finds the speakers by itself and\n"
        "stays in the {1} until Quit in its menu; starting it again while it runs\n"
        "shows the running copy's About window.\n"
        "\n"
        "Options:\n"
        "  -h, --help     print this help and exit\n"
        "      --version  print the version and the commit it was built from, and exit\n"
        "      --add-speaker ADDRESS\n"
        "                 check that a speaker answers at ADDRESS (a host name or IPv4\n"
        "                 address, no port), then keep it: for speakers the search does\n"
        "                 not reach (another subnet, a firewall), asked directly at\n"
        "                 every search\n"
        "      --forget-speaker ADDRESS\n"
        "                 stop asking at ADDRESS\n"
        "      --speakers list the kept addresses, each with the room answering there\n"
        "                 (\"-\" where none answers)\n"
        "\n"
        "Environment:\n"
        "  TRELLIN_LOG        what the log on standard error shows: filter directives,\n"
        "                     \"info\" when unset; for example\n"
        "                     TRELLIN_LOG=info,trellin.sonos.topology=debug\n"
        "  TRELLIN_LOG_STYLE  colour in the log: auto (the default), always or never;\n"
        "                     with auto, a non-empty NO_COLOR turns colour off\n"
        "\n"
        "Files:\n"
        "  Settings  $XDG_CONFIG_HOME/trellin, else {2}/trellin:\n"
        "            config.json (the settings), household (Settings > Household),\n"
        "            added_speakers.json (the addresses --add-speaker kept)\n",
        kProgram, kWhere, kDefaultConfig);
    // The user's own path is appended after formatting, so braces in a folder name are not taken
    // for placeholders.
    text += here(xdg::config_home());
    text += fmt::format(
        "  Caches    $XDG_CACHE_HOME/trellin, else {}/trellin:\n"
        "            speakers.json (the speakers last found), art/ (album art)\n",
        kDefaultCache);
    text += here(xdg::cache_home());
#if !defined(__APPLE__)
    text +=
        "  Launch at Login puts a desktop entry in $XDG_CONFIG_HOME/autostart\n"
        "  (else ~/.config/autostart).\n";
#endif
    text +=
        "\n"
        "Exit status: 0 after Quit, 1 when a speaker option fails, 2 for an unknown\n"
        "option, 101 when the desktop's shell cannot start.\n";
    return text;
}

namespace {

// Takes its parameters by value, so the coroutine frame holds its own copies across each
// suspension. Failures of the file or the player end up in the outcome as text and status, not as
// an error result.
boost::asio::awaitable<SpeakerCommandOutcome> speaker_command(CommandLine command, std::filesystem::path file,
                                                              AskPlayer ask) {
    SpeakerCommandOutcome outcome;
    // Fills the shared outcome and returns a copy of it, so each failing step can co_return in one
    // line.
    auto failed = [&](std::string why) {
        outcome.err = fmt::format("{}: {}\n", kProgram, why);
        outcome.status = kCommandFailedStatus;
        return outcome;
    };
    if (command.action == CommandLineAction::add_speaker) {
        const std::string& address = command.address->text;
        // The file first: a broken one fails before the network is asked.
        if (auto kept = config::load_added_speakers(file); !kept) co_return failed(kept.error().message);
        auto player = co_await ask(address);
        if (!player) co_return failed(player.error().message);
        // Saved only once a player has answered, so an address where none does is not kept.
        if (auto added = config::add_speaker(file, *command.address); !added) co_return failed(added.error().message);
        outcome.out =
            fmt::format("Added {} ({}) at {}\n", printable(player->name), printable(player->household), address);
        co_return outcome;
    }
    if (command.action == CommandLineAction::forget_speaker) {
        const std::string& address = command.address->text;
        // The outer result tells whether the file could be handled, the inner bool whether the
        // address was in it; an absent address is reported as a failure. No player is asked.
        auto forgotten = config::forget_speaker(file, *command.address);
        if (!forgotten) co_return failed(forgotten.error().message);
        if (!*forgotten) co_return failed(address + " is not among the added speakers");
        outcome.out = fmt::format("Forgot {}\n", address);
        co_return outcome;
    }
    auto kept = config::load_added_speakers(file);
    if (!kept) co_return failed(kept.error().message);
    std::vector<boost::asio::awaitable<Result<sonos::SonosDevice>>> asks;
    // The awaitables do not start when created; run_all starts them. Output lines pair kept[i]
    // with players[i], so the asks must stay in the order of the file.
    for (const auto& address : *kept) asks.push_back(ask(address.text));
    auto players = co_await run_all(std::move(asks));
    for (std::size_t i = 0; i < kept->size(); ++i) {
        // Entry i must hold a result, and that result a device rather than an error; otherwise the
        // room shows as "-". A silent speaker does not change the exit status, and an empty list
        // prints nothing.
        const bool answered = players[i] && *players[i];
        outcome.out += fmt::format("{}\t{}\n", (*kept)[i].text, answered ? printable((*players[i])->name) : "-");
    }
    co_return outcome;
}

}  // namespace

// Blocks the calling thread: run() returns once the coroutine and its network work are done, so
// the future is ready by then. get() also rethrows an exception that escaped the coroutine.
SpeakerCommandOutcome run_speaker_command(const CommandLine& command, const std::filesystem::path& file,
                                          const AskPlayer& ask) {
    boost::asio::io_context io;
    auto done = boost::asio::co_spawn(io, speaker_command(command, file, ask), boost::asio::use_future);
    io.run();
    return done.get();
}

std::optional<int> handle_command_line(int argc, const char* const* argv) {
    std::vector<std::string_view> args;
    // Starts at 1 to skip the program's own name; the views point into argv, which outlives the
    // parse.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const CommandLine command = parse_command_line(args);
    const std::optional<int> status = exit_status(command.action);
    if (!status) return std::nullopt;

    if (command.action == CommandLineAction::refuse || command.action == CommandLineAction::refuse_speaker) {
        fmt::print(stderr, "{}\n", command.error);
        return status;
    }
    std::string text;
    int result = *status;
    if (command.action == CommandLineAction::show_help) {
        text = help_text();
    } else if (command.action == CommandLineAction::show_version) {
        text = version_text();
    } else {
        auto ran = run_speaker_command(command, config::added_speakers_file(),
                                       [](std::string host) { return sonos::ask_player_at(std::move(host)); });
        // Printed with fputs, not as a format string, since the text can hold a user's argument or
        // a player's name.
        std::fputs(ran.err.c_str(), stderr);
        text = std::move(ran.out);
        result = ran.status;
    }
    // Standard output is buffered, so a write error may show only at the flush; hence the check
    // after it. The status becomes 1 even when the command itself worked, and an address already
    // added stays in the file.
    std::fputs(text.c_str(), stdout);
    // A full disk or a closed pipe is not success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fmt::print(stderr, "{}: cannot write to standard output\n", kProgram);
        return 1;
    }
    return result;
}

}  // namespace trellin::app
