/*
 * Checks the command line from parsing to output: which action and error line the arguments give,
 * what the speaker commands print and store, what the version and help texts contain, and which
 * stream and exit status each action ends with. Most of the tests walk a table and put the
 * arguments in a trace, so a failure names its row. The speaker commands run against a temporary
 * file and a map of players in place of the network.
 */
#include "app/run/command_line.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace trellin::app {
namespace {

using Action = CommandLineAction;

// A status of nullopt means that the program goes on to start. The rows also fix the precedence,
// whatever the order of the arguments: a refusal beats --help, and --help beats --version. With
// two unknown options the first one is named.
TEST(CommandLine, ArgumentsDecideTheActionAndTheExitStatus) {
    struct Case {
        std::vector<std::string_view> args;
        Action action;
        std::optional<int> status;
        const char* error;  // the refusal's line
    };
    // A leading dash makes an argument an "unknown option", and so does "--"; a lone "-", a bare
    // word and an empty string are an "unexpected argument". In the last row the newline, the tab
    // and the escape byte each become one "?", while the printable "[31m" stays.
    const Case cases[] = {
        {{}, Action::run, std::nullopt, ""},
        {{"--help"}, Action::show_help, 0, ""},
        {{"-h"}, Action::show_help, 0, ""},
        {{"--version"}, Action::show_version, 0, ""},
        {{"--version", "--help"}, Action::show_help, 0, ""},
        {{"--help", "--version"}, Action::show_help, 0, ""},
        {{"--version", "--version"}, Action::show_version, 0, ""},
        // macOS's launcher may add a process serial number.
        {{"-psn_0_12345"}, Action::run, std::nullopt, ""},
        {{"-psn_0_12345", "--version"}, Action::show_version, 0, ""},
        // Anything else refuses, even beside a known option: a typo is never dropped.
        {{"--bogus"}, Action::refuse, 2, "trellin: unknown option '--bogus'; 'trellin --help' lists the options"},
        {{"--help", "--bogus"},
         Action::refuse,
         2,
         "trellin: unknown option '--bogus'; 'trellin --help' lists the options"},
        {{"--bogus", "--other"},
         Action::refuse,
         2,
         "trellin: unknown option '--bogus'; 'trellin --help' lists the options"},
        {{"-V"}, Action::refuse, 2, "trellin: unknown option '-V'; 'trellin --help' lists the options"},
        {{"--Help"}, Action::refuse, 2, "trellin: unknown option '--Help'; 'trellin --help' lists the options"},
        {{"--vers"}, Action::refuse, 2, "trellin: unknown option '--vers'; 'trellin --help' lists the options"},
        {{"--help=all"}, Action::refuse, 2, "trellin: unknown option '--help=all'; 'trellin --help' lists the options"},
        {{"--"}, Action::refuse, 2, "trellin: unknown option '--'; 'trellin --help' lists the options"},
        {{"help"}, Action::refuse, 2, "trellin: unexpected argument 'help'; 'trellin --help' lists the options"},
        {{"-"}, Action::refuse, 2, "trellin: unexpected argument '-'; 'trellin --help' lists the options"},
        {{""}, Action::refuse, 2, "trellin: unexpected argument ''; 'trellin --help' lists the options"},
        // The refusal stays one line whatever the argument holds.
        {{"--a\nb\tc\x1b[31m"},
         Action::refuse,
         2,
         "trellin: unknown option '--a?b?c?[31m'; 'trellin --help' lists the options"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (auto arg : c.args) shown += std::string(arg) + " ";
        SCOPED_TRACE(shown);
        const CommandLine parsed = parse_command_line(c.args);
        EXPECT_EQ(parsed.action, c.action);
        // The status follows from the action alone, so two kinds of failure with different
        // statuses need two actions.
        EXPECT_EQ(exit_status(parsed.action), c.status);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// The address may follow as the next argument or after "=", and it comes out in lower case:
// "Kitchen.local" is parsed as "kitchen.local". --help and --version win over a speaker command
// and drop its address.
TEST(CommandLine, SpeakerOptionsTakeOneCheckedAddress) {
    struct Case {
        std::vector<std::string_view> args;
        Action action;
        // Also nullopt for a refused address: the rejected text appears only in the error line.
        std::optional<std::string> address;
        const char* error;
    };
    // `refuse` stands for a command line that makes no sense, such as a missing address or two
    // speaker commands, and `refuse_speaker` for a proper command whose address fails the check.
    // Repeating --speakers counts as two commands, unlike a repeated --version.
    const Case cases[] = {
        {{"--add-speaker", "198.18.0.10"}, Action::add_speaker, "198.18.0.10", ""},
        {{"--add-speaker=Kitchen.local"}, Action::add_speaker, "kitchen.local", ""},
        {{"--forget-speaker", "kitchen"}, Action::forget_speaker, "kitchen", ""},
        {{"--speakers"}, Action::list_speakers, std::nullopt, ""},
        {{"--speakers", "--help"}, Action::show_help, std::nullopt, ""},
        {{"--add-speaker", "x", "--version"}, Action::show_version, std::nullopt, ""},
        {{"--add-speaker"},
         Action::refuse,
         std::nullopt,
         "trellin: --add-speaker needs an ADDRESS (a host name or IPv4 address)"},
        {{"--add-speaker", "http://198.18.0.10/"},
         Action::refuse_speaker,
         std::nullopt,
         "trellin: 'http://198.18.0.10/': a URL, not an address: give only the host"},
        {{"--forget-speaker=198.18.0.10:1400"},
         Action::refuse_speaker,
         std::nullopt,
         "trellin: '198.18.0.10:1400': not a host name or IPv4 address (no port, path or user: the port is always "
         "1400)"},
        {{"--add-speaker", "a\nb"},
         Action::refuse_speaker,
         std::nullopt,
         "trellin: 'a?b': not a host name or IPv4 address"},
        {{"--add-speaker", "a", "--forget-speaker", "b"},
         Action::refuse,
         std::nullopt,
         "trellin: one of --add-speaker, --forget-speaker and --speakers at a time"},
        {{"--speakers", "--speakers"},
         Action::refuse,
         std::nullopt,
         "trellin: one of --add-speaker, --forget-speaker and --speakers at a time"},
        {{"--add-speakers", "a"},
         Action::refuse,
         std::nullopt,
         "trellin: unknown option '--add-speakers'; 'trellin --help' lists the options"},
        {{"--speakers", "kitchen"},
         Action::refuse,
         std::nullopt,
         "trellin: unexpected argument 'kitchen'; 'trellin --help' lists the options"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (auto arg : c.args) shown += std::string(arg) + " ";
        SCOPED_TRACE(shown);
        const CommandLine parsed = parse_command_line(c.args);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.error, c.error);
        // Reduced to its text, so that a parsed address compares with the expected string and a
        // missing one with nullopt.
        EXPECT_EQ(parsed.address ? std::optional(parsed.address->text) : std::nullopt, c.address);
    }
    // The same status as a speaker command that fails later, for example when no player answers; a
    // senseless command line gives 2.
    EXPECT_EQ(exit_status(Action::refuse_speaker), 1);
}

// Players by host, as a stand-in for the network.
AskPlayer players_at(std::map<std::string, sonos::SonosDevice> players) {
    // The map lives in the lambda, not in the coroutine's frame, so the returned function must
    // outlive each awaitable it hands out. The host is taken by value and so stays valid while the
    // coroutine runs.
    return [players = std::move(players)](std::string host) -> boost::asio::awaitable<Result<sonos::SonosDevice>> {
        auto it = players.find(host);
        if (it == players.end()) co_return fail(ErrorKind::timeout, "no player answers at " + host + ": timed out");
        co_return it->second;
    };
}

// The steps share one file and build on each other, so their order matters.
TEST(CommandLine, SpeakerCommandsPrintWhatTheyDid) {
    std::string pattern = (std::filesystem::temp_directory_path() / "trellin-cli-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on `pattern` holds the directory's real
    // path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Only the outer directory exists at this point: the first --speakers has to cope with a
    // missing file, and the first add with a missing folder.
    const std::filesystem::path file = std::filesystem::path(pattern) / "trellin" / "added_speakers.json";
    // The keys are in lower case because the parser lowers the address before the lookup:
    // "Office.LAN" is asked for as "office.lan". The newline in the second name checks that a
    // player's own name cannot split a line of output.
    const auto ask = players_at({{"198.18.0.10", {"Kitchen", "RINCON_K", "198.18.0.10", "One", "Sonos_H1"}},
                                 {"office.lan", {"Office\nB", "RINCON_O", "office.lan", "One", "Sonos_H1"}}});
    // Goes through the real parser, so each step covers parsing and execution together.
    auto run = [&](std::vector<std::string_view> args) {
        return run_speaker_command(parse_command_line(args), file, ask);
    };
    struct Step {
        std::vector<std::string_view> args;
        const char* out;
        const char* err;
        int status;
    };
    // The listing after the adds shows two things at once: the address that did not answer was not
    // stored, and the repeated add left a single entry although it reported success again.
    // Forgetting an address twice fails the second time with status 1.
    const Step steps[] = {
        {{"--speakers"}, "", "", 0},
        {{"--add-speaker", "198.18.0.10"}, "Added Kitchen (Sonos_H1) at 198.18.0.10\n", "", 0},
        {{"--add-speaker", "198.18.0.11"}, "", "trellin: no player answers at 198.18.0.11: timed out\n", 1},
        {{"--add-speaker", "Office.LAN"}, "Added Office?B (Sonos_H1) at office.lan\n", "", 0},
        {{"--add-speaker", "198.18.0.10"}, "Added Kitchen (Sonos_H1) at 198.18.0.10\n", "", 0},  // once in the file
        {{"--speakers"}, "198.18.0.10\tKitchen\noffice.lan\tOffice?B\n", "", 0},
        {{"--forget-speaker", "198.18.0.10"}, "Forgot 198.18.0.10\n", "", 0},
        {{"--forget-speaker", "198.18.0.10"}, "", "trellin: 198.18.0.10 is not among the added speakers\n", 1},
        {{"--speakers"}, "office.lan\tOffice?B\n", "", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.args.front()) + " " + std::string(step.args.back()));
        const auto outcome = run(step.args);
        EXPECT_EQ(outcome.out, step.out);
        EXPECT_EQ(outcome.err, step.err);
        EXPECT_EQ(outcome.status, step.status);
    }
    // A player gone quiet is listed with "-"; a broken file is reported, never rewritten.
    std::ofstream(file, std::ios::trunc) << "[\"office.lan\", \"198.18.0.99\"]";
    // The listing keeps the order of the file, and a player that does not answer does not stop it.
    EXPECT_EQ(run({"--speakers"}).out, "office.lan\tOffice?B\n198.18.0.99\t-\n");
    // An array without its closing bracket. The temporary stream is destroyed at the end of the
    // statement, which flushes and closes the file before the commands read it.
    std::ofstream(file, std::ios::trunc) << "[\"office.lan\"";
    // Adding and forgetting would normally write the file, so they are the ones that could lose
    // the user's list here; --speakers must report the damage rather than show an empty list.
    for (auto args : {std::vector<std::string_view>{"--add-speaker", "198.18.0.10"},
                      std::vector<std::string_view>{"--forget-speaker", "office.lan"},
                      std::vector<std::string_view>{"--speakers"}}) {
        const auto outcome = run(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("is broken"), std::string::npos) << outcome.err;
    }
    // Compares the contents byte for byte, since a rewrite could otherwise pass unnoticed.
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[\"office.lan\"");
    std::filesystem::remove_all(pattern);
}

TEST(CommandLine, VersionNamesTheReleaseAndTheCommit) {
    const std::string text = version_text();
    // "unknown" without git; else what `git describe` gave.
    const std::regex line(std::string("Trellin ") + TRELLIN_VERSION + R"( \(commit [A-Za-z0-9._+/-]+\)\n)");
    // regex_match has to cover the entire text, so the line must end in a newline and nothing may
    // follow it.
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(CommandLine, HelpNamesOptionsLoggingAndThisUsersFolders) {
    // Fixed folders make the "here:" lines predictable, whichever user runs the test.
    test::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/help-config");
    test::ScopedEnv cache("XDG_CACHE_HOME", "/tmp/help-cache");
    const std::string text = help_text();
    // The trailing space in "TRELLIN_LOG " keeps TRELLIN_LOG_STYLE from satisfying it, and the
    // newline after each "here:" path shows that the path ends there. The folders must appear both
    // by variable and as resolved for this user.
    for (const char* needle :
         {"Usage: trellin [--help | --version]", "--help", "--version", "TRELLIN_LOG ", "TRELLIN_LOG_STYLE", "NO_COLOR",
          "$XDG_CONFIG_HOME/trellin", "$XDG_CACHE_HOME/trellin", "config.json", "speakers.json",
          "--add-speaker ADDRESS", "--forget-speaker ADDRESS", "--speakers", "added_speakers.json",
          "here: /tmp/help-config/trellin\n", "here: /tmp/help-cache/trellin\n"}) {
        EXPECT_NE(text.find(needle), std::string::npos) << needle << "\n" << text;
    }
}

// Runs the entry point with a C-style argv, program name first. A plain start must print nothing
// and return nullopt, while a refusal leaves standard output empty, so a script reading it gets no
// error text.
TEST(CommandLine, EachActionWritesToItsOwnStream) {
    struct Case {
        std::vector<const char*> argv;
        std::optional<int> status;
        bool out;            // something on standard output
        // Counted by newlines, so an error line without its line end would count as none.
        std::size_t errors;  // lines on standard error
    };
    const Case cases[] = {
        {{"trellin"}, std::nullopt, false, 0},
        {{"trellin", "--help"}, 0, true, 0},
        {{"trellin", "--version"}, 0, true, 0},
        {{"trellin", "--bogus"}, 2, false, 1},
        {{"trellin", "--add-speaker", "http://198.18.0.10"}, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The vector has no null pointer after its last entry, so the callee must go by the count.
        const auto status = handle_command_line(static_cast<int>(c.argv.size()), c.argv.data());
        // Both captures end before the checks, so that the message of a failed check reaches the
        // real output instead of the captured text.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(!out.empty(), c.out) << out;
        EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')), c.errors) << err;
    }
}

}  // namespace
}  // namespace trellin::app
