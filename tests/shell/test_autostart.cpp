/*
 * Tests the desktop entry that starts the program at login: where it lies, how its Exec value is
 * escaped, and how it is written, removed and carried over from its former file name. Functions
 * that touch files take their paths as arguments, so those tests work in a temporary folder of
 * their own, while the path lookup is driven through environment variables. Results are checked
 * for a value before they are dereferenced, since failures come back as errors.
 */
#include "platform/linux/autostart.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace trellin::platform::linux_shell {
namespace {
namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string, so comparing with a nonempty entry also
// fails when the file is absent.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Owns a freshly made folder for one scope and removes it with its contents, so table rows that
// each create one cannot affect each other.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "trellin-autostart-XXXXXX").string();
        // mkdtemp replaces the six X characters in the buffer itself and returns a pointer into
        // it, so the pattern must be writable and the path is copied out before it goes away.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // Removing entries needs write and search permission on the folder, so the owner's rights
        // are restored first. The error code overloads keep a failed cleanup from throwing out of
        // the destructor.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(Autostart, FileFollowsXdgConfigHome) {
    test::ScopedEnv config("XDG_CONFIG_HOME"), home("HOME");
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(autostart_file().value(), fs::path("/tmp/cfg/autostart/com.vexlo.trellin.desktop"));
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_CONFIG_HOME", "", 1);
    // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to .config under HOME.
    EXPECT_EQ(autostart_file().value(), fs::path("/home/u/.config/autostart/com.vexlo.trellin.desktop"));
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
    EXPECT_EQ(autostart_file().value(), fs::path("/home/u/.config/autostart/com.vexlo.trellin.desktop"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");  // the password database still knows the home directory
    // The home directory now depends on the account running the test, so only the presence and
    // form of the path can be checked.
    ASSERT_TRUE(autostart_file());
    EXPECT_TRUE(autostart_file()->is_absolute());
}

TEST(Autostart, ExecValueIsQuotedWhenNeeded) {
    // Two layers of escaping apply in a quoted value: first a backslash before a special
    // character, then a doubling of each backslash. A quote thus becomes two backslashes and a
    // quote, and one backslash becomes 2, then 4. A percent sign is doubled because it starts a
    // field code, which needs no quotes. The literals below add C++ escaping on top.
    struct Case {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/usr/bin/trellin", "/usr/bin/trellin"},
        {"/opt/My Apps/trellin", "\"/opt/My Apps/trellin\""},
        {"/opt/a\"b/trellin", "\"/opt/a\\\\\"b/trellin\""},
        {"/opt/$HOME/trellin", "\"/opt/\\\\$HOME/trellin\""},
        {"/opt/back\\slash/trellin", "\"/opt/back\\\\\\\\slash/trellin\""},
        {"/opt/100%/trellin", "/opt/100%%/trellin"},
        {"/opt/ünï/trellin", "/opt/ünï/trellin"},
    };
    for (const auto& c : cases) {
        auto exec = desktop_exec_value(c.program);
        ASSERT_TRUE(exec) << c.program;
        EXPECT_EQ(*exec, c.exec) << c.program;
    }
    // A bare name, an empty path and a path with a newline give no value at all, rather than an
    // entry that could not start the program.
    EXPECT_FALSE(desktop_exec_value("trellin"));
    EXPECT_FALSE(desktop_exec_value(""));
    EXPECT_FALSE(desktop_exec_value("/opt/new\nline/trellin"));
}

TEST(Autostart, EntryIsAStandardDesktopEntry) {
    auto entry = autostart_entry("/usr/local/bin/trellin");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->starts_with("[Desktop Entry]\n"));
    // The newline on both sides makes each fragment match a whole line, so a longer key or value
    // would not pass.
    for (const char* line : {"\nType=Application\n", "\nName=Trellin\n", "\nExec=/usr/local/bin/trellin\n",
                             "\nIcon=com.vexlo.trellin\n", "\nX-GNOME-Autostart-enabled=true\n"}) {
        EXPECT_NE(entry->find(line), std::string::npos) << line;
    }
}

TEST(Autostart, EnableWritesAtomicallyAndDisableRemoves) {
    TempDir dir;
    // The autostart folder does not exist yet, so enabling has to create it as well as the file.
    const fs::path file = dir.path() / "autostart" / "com.vexlo.trellin.desktop";
    ASSERT_TRUE(enable_autostart(file, "/usr/bin/trellin"));
    EXPECT_EQ(read(file), autostart_entry("/usr/bin/trellin").value());

    // Enabling again replaces the entry whole.
    ASSERT_TRUE(enable_autostart(file, "/opt/trellin/trellin"));
    EXPECT_EQ(read(file), autostart_entry("/opt/trellin/trellin").value());

    ASSERT_TRUE(disable_autostart(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(disable_autostart(file)) << "an absent file is success";
}

TEST(Autostart, UnwritableFolderIsAnError) {
    TempDir dir;
    // A file where the folder should be: the folder cannot be created.
    std::ofstream(dir.path() / "autostart") << "not a folder";
    auto written = enable_autostart(dir.path() / "autostart" / "com.vexlo.trellin.desktop", "/usr/bin/trellin");
    ASSERT_FALSE(written);
    // The message has to name the path, so that a user can tell which folder is at fault.
    EXPECT_NE(written.error().message.find("autostart"), std::string::npos);
}

// What earlier releases wrote as trellin.desktop.
std::string former_entry(std::string_view extra = "") {
    // The extra text lands at the end of the only group, so a key given there follows the one
    // already set. The Exec path differs from the program passed to the carry-over, which lets the
    // test tell a newly written entry from a copied one.
    return "[Desktop Entry]\nType=Application\nName=Trellin\nExec=/usr/local/bin/trellin\nIcon=trellin\n"
           "Terminal=false\nX-GNOME-Autostart-enabled=true\n" +
           std::string(extra);
}

TEST(Autostart, FormerEntryIsCarriedOverOnce) {
    const fs::path file("/home/u/.config/autostart/com.vexlo.trellin.desktop");
    // The former file is a sibling in the same folder; just the file name differs.
    EXPECT_EQ(former_autostart_file(file), fs::path("/home/u/.config/autostart/trellin.desktop"));

    struct Case {
        const char* what;
        // No value means the file is not created, which differs from creating an empty one.
        std::optional<std::string> former;   // trellin.desktop before the start
        std::optional<std::string> current;  // com.vexlo.trellin.desktop before the start
        FormerAutostart outcome;
        // Cannot be derived from the outcome alone: absent appears twice, once without a new entry
        // and once with one.
        bool launches;  // the new entry is there afterwards
    } cases[] = {
        {"no entry at all", std::nullopt, std::nullopt, FormerAutostart::absent, false},
        {"Launch at Login on", former_entry(), std::nullopt, FormerAutostart::moved, true},
        {"turned off by the desktop (Hidden)", former_entry("Hidden=true\n"), std::nullopt, FormerAutostart::turned_off,
         false},
        // gnome-session-properties writes the key again, the last one counts.
        {"turned off by GNOME", former_entry("X-GNOME-Autostart-enabled=false\n"), std::nullopt,
         FormerAutostart::turned_off, false},
        {"both there", former_entry(), autostart_entry("/opt/trellin/bin/trellin").value(), FormerAutostart::superseded,
         true},
        {"only the new one", std::nullopt, autostart_entry("/opt/trellin/bin/trellin").value(), FormerAutostart::absent,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path current = dir.path() / "autostart" / "com.vexlo.trellin.desktop";
        const fs::path former = former_autostart_file(current);
        fs::create_directories(current.parent_path());
        if (c.former) std::ofstream(former) << *c.former;
        if (c.current) std::ofstream(current) << *c.current;

        auto outcome = carry_over_former_autostart(former, current, "/usr/bin/trellin");
        ASSERT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(*outcome, c.outcome);
        // The former file is gone after every row, even where login launch was turned off. Left
        // behind, it would be examined again at the next start.
        EXPECT_FALSE(fs::exists(former));
        EXPECT_EQ(fs::exists(current), c.launches);
        // A new entry starts the program that carried it over; one that was
        // there already is left as it was.
        if (c.launches) {
            // In the superseded row the current entry names the program under /opt, and it must
            // still do so rather than name /usr/bin.
            EXPECT_EQ(read(current), c.current ? *c.current : autostart_entry("/usr/bin/trellin").value());
        }

        // The next start finds nothing to do.
        EXPECT_EQ(carry_over_former_autostart(former, current, "/usr/bin/trellin").value(), FormerAutostart::absent);
    }
}

// Each row must fail without losing the user's setting: the former file is the sole record of it
// until the new entry is written.
TEST(Autostart, FormerEntryStaysWhenItCannotBeCarriedOver) {
    struct Case {
        const char* what;
        std::string former;
        // Set just for the last row, whose former entry is valid, so that the failure comes from
        // writing and not from parsing.
        bool folder_blocked;  // the new entry cannot be written
    } cases[] = {
        {"not a desktop entry", "this is not a key file [", false},
        {"no [Desktop Entry] group", "[Other]\nExec=/usr/bin/trellin\n", false},
        {"the new entry cannot be written", former_entry(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path folder = dir.path() / "autostart";
        const fs::path current = folder / "com.vexlo.trellin.desktop";
        const fs::path former = former_autostart_file(current);
        fs::create_directories(folder);
        std::ofstream(former) << c.former;
        if (c.folder_blocked) {
            // A directory where the entry goes: the rename onto it fails.
            fs::create_directories(current / "blocked");
        }
        auto outcome = carry_over_former_autostart(former, current, "/usr/bin/trellin");
        EXPECT_FALSE(outcome);
        // Comparing the content, not mere existence, also catches a former file that was truncated
        // or rewritten.
        EXPECT_EQ(read(former), c.former) << "the former entry is kept as it was";
    }
}

TEST(Autostart, RunningExecutableIsThisTest) {
    auto exe = running_executable();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->is_absolute());
    // Tied to the name of the test binary, so renaming that target means changing this line too.
    EXPECT_EQ(exe->filename(), "test_shell");
}

}  // namespace
}  // namespace trellin::platform::linux_shell
