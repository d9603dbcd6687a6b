#include "app/run/command_line.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace trellin::app {
namespace {

using Action = CommandLineAction;

TEST(CommandLine, ArgumentsDecideTheActionAndTheExitStatus) {
    struct Case {
        std::vector<std::string_view> args;
        Action action;
        std::optional<int> status;
        const char* error;  // the refusal's line
    };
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
        EXPECT_EQ(exit_status(parsed.action), c.status);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(CommandLine, VersionNamesTheReleaseAndTheCommit) {
    const std::string text = version_text();
    // "unknown" without git; else what `git describe` gave.
    const std::regex line(std::string("Trellin ") + TRELLIN_VERSION + R"( \(commit [A-Za-z0-9._+/-]+\)\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(CommandLine, HelpNamesOptionsLoggingAndThisUsersFolders) {
    test::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/help-config");
    test::ScopedEnv cache("XDG_CACHE_HOME", "/tmp/help-cache");
    const std::string text = help_text();
    for (const char* needle :
         {"Usage: trellin [--help | --version]", "--help", "--version", "TRELLIN_LOG ", "TRELLIN_LOG_STYLE", "NO_COLOR",
          "$XDG_CONFIG_HOME/trellin", "$XDG_CACHE_HOME/trellin", "config.json", "speakers.json",
          "here: /tmp/help-config/trellin\n", "here: /tmp/help-cache/trellin\n"}) {
        EXPECT_NE(text.find(needle), std::string::npos) << needle << "\n" << text;
    }
}

TEST(CommandLine, EachActionWritesToItsOwnStream) {
    struct Case {
        std::vector<const char*> argv;
        std::optional<int> status;
        bool out;            // something on standard output
        std::size_t errors;  // lines on standard error
    };
    const Case cases[] = {
        {{"trellin"}, std::nullopt, false, 0},
        {{"trellin", "--help"}, 0, true, 0},
        {{"trellin", "--version"}, 0, true, 0},
        {{"trellin", "--bogus"}, 2, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto status = handle_command_line(static_cast<int>(c.argv.size()), c.argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(!out.empty(), c.out) << out;
        EXPECT_EQ(static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')), c.errors) << err;
    }
}

}  // namespace
}  // namespace trellin::app
