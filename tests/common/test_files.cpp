/*
 * Tests atomic file replacement and the lookup of the user's config and cache directories, using
 * real files and environment variables. The file tests share a fixture that gives each one an
 * empty directory of its own, so they can count what a write leaves behind. The directory tests
 * change HOME and the XDG variables through scoped objects. Umask and environment belong to the
 * whole process, so these tests must not run beside others in threads of one process.
 */
#include "common/atomic_file.h"
#include "common/platform_dirs.h"
#include "common/xdg_dirs.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace trellin {
namespace {
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel test processes out of each other's
        // directories.
        root_ = fs::temp_directory_path() / ("trellin-files-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run with the same process id may have left files here, which would upset the
        // entry counts.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A missing file reads as an empty string, not as an error.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts direct children of the root only, hidden ones included, so leftover temporaries are
    // seen.
    std::size_t entries() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_)) ++n;
        return n;
    }

    fs::path root_;
};

TEST_F(FilesTest, WritesCreatesDirectoriesAndLeavesOnlyTheFile) {
    const fs::path file = root_ / "a" / "b" / "data.json";
    ASSERT_TRUE(write_file_atomically(file, "first"));
    // The second write takes the path where the target already exists, which must replace the file
    // and add nothing beside it.
    ASSERT_TRUE(write_file_atomically(file, "second"));
    EXPECT_EQ(read(file), "second");
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++n;
    EXPECT_EQ(n, 1u);
}

// The umask decides a new file's mode; a file replaced keeps the mode its
// user gave it.
TEST_F(FilesTest, NewFileFollowsTheUmaskReplacedFileKeepsItsMode) {
    struct Case {
        mode_t umask;
        std::optional<mode_t> existing;  // the file's mode before the write; none: a new file
        mode_t expected;
    };
    // A new file gets 0666 without the umask bits: 022 gives 0644, 077 gives 0600, 002 gives 0664.
    // In the other rows the umask would give a different mode, so they fail if the old mode is not
    // carried over.
    const Case cases[] = {
        {022, std::nullopt, 0644}, {077, std::nullopt, 0600}, {002, std::nullopt, 0664},
        {022, 0600, 0600},         {077, 0644, 0644},         {022, 0640, 0640},
    };
    const mode_t saved = ::umask(022);
    for (const auto& c : cases) {
        const fs::path file = root_ / "config.json";
        fs::remove(file);
        if (c.existing) {
            // The mode is set with chmod because, unlike file creation, it is not cut down by the
            // umask.
            std::ofstream(file) << "old";
            ::chmod(file.c_str(), *c.existing);
        }
        ::umask(c.umask);
        // The tested umask is in force for this one call, and the result is checked after it has
        // been put back.
        const bool written = write_file_atomically(file, "new").has_value();
        ::umask(022);
        ASSERT_TRUE(written);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, c.expected)
            << std::oct << "umask " << c.umask << ", existing " << (c.existing ? *c.existing : 0);
        EXPECT_EQ(read(file), "new");
    }
    ::umask(saved);
}

TEST_F(FilesTest, MissingDirectoryIsAnErrorWhenNotAskedToCreateIt) {
    auto written = write_file_atomically(root_ / "absent" / "x", "x", {.create_directories = false});
    ASSERT_FALSE(written);
    // The message has to name the directory that is missing.
    EXPECT_NE(written.error().message.find((root_ / "absent").string()), std::string::npos);
}

TEST_F(FilesTest, TwoWritersNeverLeaveAMixedOrBrokenFile) {
    const fs::path file = root_ / "config.json";
    // Different letters and lengths make a blend or a cut-off file differ from both texts.
    const std::string a(4096, 'a'), b(8192, 'b');
    // The file must exist before the reader starts, or its first read could return an empty string
    // and count as a failure.
    ASSERT_TRUE(write_file_atomically(file, a));
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto writer = [&](const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            if (!write_file_atomically(file, text)) ++failures;
        }
    };
    std::thread reader([&] {
        while (!stop) {
            std::string seen = read(file);
            if (seen != a && seen != b) ++failures;
        }
    });
    std::thread w1(writer, a), w2(writer, b);
    w1.join();
    w2.join();
    // Set after both writers are joined, so the reader does not stop while writes are still going
    // on.
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(entries(), 1u) << "temporary files left behind";
}

TEST_F(FilesTest, StaleTemporariesAreRemovedRecentOnesKept) {
    const fs::path file = root_ / "config.json";
    // Temporaries are named with a dot, the target's name, a dot and six characters. A write to
    // config.json clears old ones of that pattern: this one is two minutes old, while the fresh
    // one has just been made.
    const fs::path stale = root_ / ".config.json.Ab12Cd";
    const fs::path fresh = root_ / ".config.json.Zz99Yy";
    const fs::path other = root_ / ".other.json.Ab12Cd";
    for (const auto& p : {stale, fresh, other}) std::ofstream(p) << "x";
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    // Made as old as the stale file, so that its name alone is what saves it.
    fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    ASSERT_TRUE(write_file_atomically(file, "x"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh)) << "another writer may still be using it";
    EXPECT_TRUE(fs::exists(other)) << "not ours";
}

TEST(XdgDirs, VariableWhenAbsoluteElseDefaultUnderHome) {
    struct Case {
        const char* value;
        const char* expected;
    };
    // The default is the platform's: ~/.cache here, ~/Library/Caches on macOS.
    const std::string fallback = platform_dirs::default_cache_home("/home/u").string();
    // A relative or empty value is treated like an unset variable.
    const Case cases[] = {
        {"/x/cache", "/x/cache"},
        {"relative/cache", fallback.c_str()},
        {"", fallback.c_str()},
        {nullptr, fallback.c_str()},
    };
    test::ScopedEnv home("HOME", "/home/u");
    for (const auto& c : cases) {
        test::ScopedEnv var("XDG_CACHE_HOME", c.value);
        auto dir = xdg::cache_home();
        ASSERT_TRUE(dir);
        EXPECT_EQ(*dir, fs::path(c.expected)) << (c.value ? c.value : "(unset)");
    }
    test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(xdg::config_home().value(), platform_dirs::default_config_home("/home/u"));
}

TEST(PlatformDirs, EachPlatformsOwnFolders) {
    using platform_dirs::Style;
    struct Case {
        Style style;
        const char* config;
        const char* cache;
    } cases[] = {
        {Style::xdg, "/home/u/.config", "/home/u/.cache"},
        {Style::apple, "/home/u/Library/Application Support", "/home/u/Library/Caches"},
    };
    // Passing the style explicitly lets both layouts be checked on either platform.
    for (const auto& c : cases) {
        EXPECT_EQ(platform_dirs::default_config_home("/home/u", c.style), fs::path(c.config));
        EXPECT_EQ(platform_dirs::default_cache_home("/home/u", c.style), fs::path(c.cache));
    }
}

TEST(XdgDirs, WithoutHomeThePasswordDatabaseAnswers) {
    test::ScopedEnv home("HOME", nullptr);
    test::ScopedEnv var("XDG_CONFIG_HOME", nullptr);
    auto dir = xdg::config_home();
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_TRUE(dir->is_absolute());
    // The account's real home is not known here, so just the last path component is compared,
    // taken from the default under "/".
    EXPECT_EQ(dir->filename(), platform_dirs::default_config_home("/").filename());
}

}  // namespace
}  // namespace trellin
