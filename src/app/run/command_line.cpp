#include "app/run/command_line.h"

#include "app/run/build_commit.h"
#include "common/xdg_dirs.h"

#include <fmt/format.h>

#include <cstdio>
#include <vector>

namespace trellin::app {
namespace {

constexpr std::string_view kProgram = "trellin";

// An argument as the refusal shows it: on one line whatever it holds.
std::string printable(std::string_view arg) {
    std::string shown;
    for (char c : arg) {
        const auto byte = static_cast<unsigned char>(c);
        shown += (byte < 0x20 || byte == 0x7f) ? '?' : c;
    }
    return shown;
}

std::string refusal(std::string_view arg) {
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
    if (!base) return {};
    return fmt::format("            here: {}\n", (*base / "trellin").string());
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
    bool help = false;
    bool version = false;
    for (std::string_view arg : args) {
        if (arg.starts_with("-psn_")) {
            // The process serial number macOS's launcher may add when the
            // app is opened from the Finder: not the user's.
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else {
            return {CommandLineAction::refuse, refusal(arg)};
        }
    }
    if (help) return {CommandLineAction::show_help, {}};
    if (version) return {CommandLineAction::show_version, {}};
    return {};
}

std::optional<int> exit_status(CommandLineAction action) {
    switch (action) {
    case CommandLineAction::run: return std::nullopt;
    case CommandLineAction::show_help:
    case CommandLineAction::show_version: return 0;
    case CommandLineAction::refuse: return kUsageErrorStatus;
    }
    return kUsageErrorStatus;
}

std::string version_text() { return fmt::format("Trellin {} (commit {})\n", TRELLIN_VERSION, build_commit()); }

std::string help_text() {
    std::string text = fmt::format(
        "Usage: {0} [--help | --version]\n"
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
        "            config.json (the settings), household (Settings > Household)\n",
        kProgram, kWhere, kDefaultConfig);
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
        "Exit status: 0 after Quit, 2 for an unknown option, 101 when the desktop's\n"
        "shell cannot start.\n";
    return text;
}

std::optional<int> handle_command_line(int argc, const char* const* argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const CommandLine command = parse_command_line(args);
    const std::optional<int> status = exit_status(command.action);
    if (!status) return std::nullopt;

    if (command.action == CommandLineAction::refuse) {
        fmt::print(stderr, "{}\n", command.error);
        return status;
    }
    const std::string text = command.action == CommandLineAction::show_help ? help_text() : version_text();
    std::fputs(text.c_str(), stdout);
    // A full disk or a closed pipe is not success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fmt::print(stderr, "{}: cannot write to standard output\n", kProgram);
        return 1;
    }
    return status;
}

}  // namespace trellin::app
