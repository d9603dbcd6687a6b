/*
 * Checks how settings travel between AppConfig and config.json. The first parts call parse,
 * serialize and config_path on their own, with no files. The rest run SettingsFile in a temporary
 * directory that XDG_CONFIG_HOME points to: they plant something at config.json, load it, compare
 * the result and the captured log lines, then save and look at what is on disk. The order of load
 * and save matters, because a load that meets a broken file makes the next save on the same object
 * move that file aside under a .bad name.
 */
#include "config/settings.h"
#include "log/log.h"
#include "support/scoped_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace trellin::config {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// ---------------------------------------------------------------- parse

struct ParseCase {
    const char* name;
    std::string text;
    std::optional<AppConfig> expected;  // nullopt: a parse failure
    std::string error = {};             // part of the failure's message
};

// Starts from the defaults, so a row states only what its text changes, and keys missing from the
// text are expected to keep their default.
AppConfig with(auto change) {
    AppConfig c;
    change(c);
    return c;
}

// gtest finds this through the namespace of ParseCase and prints the name for a failed row;
// without it, it would dump the bytes of the object.
std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << c.name; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsOrRefuses) {
    const auto& c = GetParam();
    auto parsed = parse(c.text);
    if (c.expected) {
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(*parsed, *c.expected);
    } else {
        ASSERT_FALSE(parsed);
        EXPECT_THAT(parsed.error().message, HasSubstr(c.error));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Parse,
    ::testing::Values(
        ParseCase{"empty_object", "{}", AppConfig{}},
        ParseCase{"only_media_keys_false", R"({"media_keys": false})",
                  with([](AppConfig& c) { c.media_keys = false; })},
        ParseCase{"all_keys_any_order",
                  R"({"media_keys":false,"invert_scroll":true,"show_volume":true,)"
                  R"("show_speaker_name":true,"launch_at_login":true,"default_target_id":"group:RINCON_1"})",
                  AppConfig{"group:RINCON_1", true, true, true, true, false}},
        ParseCase{"null_target", R"({"default_target_id": null, "show_volume": true})",
                  with([](AppConfig& c) { c.show_volume = true; })},
        ParseCase{"escaped_key_matches", R"({"media\u005fkeys": false})",
                  with([](AppConfig& c) { c.media_keys = false; })},
        ParseCase{"unknown_nested_member_skipped",
                  R"({"window": {"x": [1, {"y": null}], "media_keys": 3}, "theme": "dark", "invert_scroll": true})",
                  with([](AppConfig& c) { c.invert_scroll = true; })},
        ParseCase{"unknown_nested_repeat_ignored", R"({"extra": {"a": 1, "a": 2}, "show_volume": true})",
                  with([](AppConfig& c) { c.show_volume = true; })},
        ParseCase{"trailing_whitespace_ok", "{\"show_volume\": true} \t\r\n \n",
                  with([](AppConfig& c) { c.show_volume = true; })},
        ParseCase{"show_volume_yes", R"({"default_target_id": "speaker:A", "show_volume": "yes"})", std::nullopt,
                  "show_volume is not a boolean"},
        ParseCase{"boolean_as_number", R"({"launch_at_login": 1})", std::nullopt, "launch_at_login is not a boolean"},
        ParseCase{"boolean_as_null", R"({"media_keys": null})", std::nullopt, "media_keys is not a boolean"},
        ParseCase{"boolean_as_object", R"({"invert_scroll": {}})", std::nullopt, "invert_scroll is not a boolean"},
        ParseCase{"target_as_number", R"({"default_target_id": 7})", std::nullopt,
                  "default_target_id is not a string or null"},
        ParseCase{"target_as_array", R"({"default_target_id": ["a"]})", std::nullopt,
                  "default_target_id is not a string or null"},
        ParseCase{"duplicate_key", R"({"media_keys": true, "show_volume": true, "media_keys": true})", std::nullopt,
                  "key media_keys appears twice"},
        ParseCase{"duplicate_unknown_key", R"({"x": 1, "x": 1})", std::nullopt, "key x appears twice"},
        ParseCase{"second_object", R"({"media_keys": false}{"show_volume": true})", std::nullopt,
                  "expected end of input"},
        ParseCase{"trailing_garbage", R"({} x)", std::nullopt, "expected end of input"},
        ParseCase{"nul_then_garbage", std::string("{\"media_keys\":false}\0{\"garbage", 30), std::nullopt,
                  "a NUL byte at offset 20"},
        ParseCase{"nul_inside_string", std::string("{\"default_target_id\":\"a\0b\"}", 27), std::nullopt,
                  "a NUL byte at offset 23"},
        ParseCase{"array", R"([{"media_keys": false}])", std::nullopt, "not a JSON object"},
        ParseCase{"string", R"("media_keys")", std::nullopt, "not a JSON object"},
        ParseCase{"number", "42", std::nullopt, "not a JSON object"},
        ParseCase{"empty_file", "", std::nullopt, "unexpected end of input"},
        ParseCase{"whitespace_only", " \n", std::nullopt, "unexpected end of input"},
        ParseCase{"unterminated", R"({"media_keys": false)", std::nullopt, "parse error"},
        ParseCase{"comment", "{} // note", std::nullopt, "parse error"},
        ParseCase{"invalid_utf8", "{\"x\": \"\xff\"}", std::nullopt, "UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Parse, ErrorHasNoLibraryPrefix) {
    auto parsed = parse("{");
    ASSERT_FALSE(parsed);
    // A lone brace fails inside the JSON parser, whose own messages begin with this tag, so the
    // tag has to be gone before the message is passed on.
    EXPECT_THAT(parsed.error().message, ::testing::Not(HasSubstr("[json.exception")));
}

// ---------------------------------------------------------------- serialize

TEST(Serialize, DefaultsAreEightLinesWithoutFinalNewline) {
    // The missing target is written as null, not left out, and parse reads null as no target.
    EXPECT_EQ(serialize(AppConfig{}),
              "{\n"
              "  \"default_target_id\": null,\n"
              "  \"launch_at_login\": false,\n"
              "  \"show_speaker_name\": false,\n"
              "  \"show_volume\": false,\n"
              "  \"invert_scroll\": false,\n"
              "  \"media_keys\": true\n"
              "}");
}

TEST(Serialize, EscapesTheTargetId) {
    AppConfig c;
    // Quote, backslash, line feed and the control byte 01 must be escaped; the accented letter is
    // plain UTF-8 and goes through as it is.
    c.default_target_id = "speaker:\"Kids\" \\ Caf\u00e9\n\x01";
    c.show_volume = true;
    EXPECT_EQ(serialize(c),
              "{\n"
              "  \"default_target_id\": \"speaker:\\\"Kids\\\" \\\\ Caf\u00e9\\n\\u0001\",\n"
              "  \"launch_at_login\": false,\n"
              "  \"show_speaker_name\": false,\n"
              "  \"show_volume\": true,\n"
              "  \"invert_scroll\": false,\n"
              "  \"media_keys\": true\n"
              "}");
}

TEST(Serialize, RoundTrips) {
    // Between the second and the third config each flag is once true and once false, so a flag
    // that is not written or not read back differs in one of them.
    for (const AppConfig& c : {AppConfig{}, AppConfig{"group:RINCON_X:12", true, false, true, false, false},
                               AppConfig{"a\"b\\c\td\u00fc", false, true, false, true, true}}) {
        auto back = parse(serialize(c));
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, c);
    }
}

TEST(Serialize, InvalidUtf8IdDoesNotThrow) {
    AppConfig c;
    c.default_target_id = "bad\xff";
    std::string text;
    ASSERT_NO_THROW(text = serialize(c));
    // parse refuses text that is not UTF-8, so this also shows that the byte FF was not copied
    // into the output.
    EXPECT_TRUE(parse(text));
}

// ---------------------------------------------------------------- location

TEST(ConfigPath, Locations) {
    test::ScopedEnv xdg("XDG_CONFIG_HOME");
    test::ScopedEnv home("HOME");
    home.set("/home/someone");

    xdg.set("/tmp/xdg-config");
    EXPECT_EQ(config_path(), fs::path("/tmp/xdg-config/trellin"));

    // A relative XDG_CONFIG_HOME is ignored, as an empty one is.
    xdg.set("relative/dir");
    EXPECT_EQ(config_path(), fs::path("/home/someone/.config/trellin"));
    xdg.set("");
    EXPECT_EQ(config_path(), fs::path("/home/someone/.config/trellin"));
    xdg.unset();
    EXPECT_EQ(config_path(), fs::path("/home/someone/.config/trellin"));

    // Without $HOME the password database names the home directory.
    home.unset();
    // The home directory of the account running the test is not known here, so only the shape of
    // the path is checked.
    fs::path from_passwd = config_path();
    EXPECT_TRUE(from_passwd.is_absolute()) << from_passwd;
    EXPECT_EQ(from_passwd.filename(), "trellin");
    EXPECT_EQ(from_passwd.parent_path().filename(), ".config");
}

// ---------------------------------------------------------------- load and save

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trellin-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // A SettingsFile built without an argument takes its directory from this variable. It has
        // to be set before a test builds one, or load and save would work on the user's own
        // settings.
        xdg_.set(root_.string());
    }
    void TearDown() override {
        std::error_code ec;
        // Entries cannot be removed from a directory without write permission, so it is given back
        // first. The error_code forms report a failed cleanup without throwing.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A missing file reads as an empty string, so a wrong path shows up as a mismatch and not as
    // an error.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir() const { return root_ / "trellin"; }

    test::ScopedEnv xdg_{"XDG_CONFIG_HOME"};
    fs::path root_;
};

TEST_F(SettingsFileTest, DefaultLocationFollowsXdgConfigHome) {
    SettingsFile file;
    EXPECT_EQ(file.dir(), dir());
    EXPECT_EQ(file.file(), dir() / "config.json");
}

TEST_F(SettingsFileTest, MissingFileGivesDefaultsSilently) {
    log::Capture capture;
    SettingsFile file;
    EXPECT_EQ(file.load(), AppConfig{});
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_FALSE(fs::exists(dir()));  // loading never writes
}

TEST_F(SettingsFileTest, SaveCreatesMissingDirectoriesAndLoadReadsItBack) {
    SettingsFile file(root_ / "deeper" / "still" / "trellin");
    AppConfig c{"speaker:RINCON_000E58", false, true, true, false, false};
    ASSERT_TRUE(file.save(c));
    EXPECT_EQ(read(file.file()), serialize(c));
    // A new object is used, so the values can only come from the disk.
    EXPECT_EQ(SettingsFile(file.dir()).load(), c);
}

TEST_F(SettingsFileTest, SaveReplacesTheFileAndDropsUnknownKeys) {
    write(dir() / "config.json", R"({"media_keys": false, "window": {"x": 1}})");
    SettingsFile file;
    AppConfig c = file.load();
    EXPECT_FALSE(c.media_keys);
    c.show_volume = true;
    ASSERT_TRUE(file.save(c));
    // Save writes the serialized config and merges nothing from the old file, so the window member
    // is gone.
    EXPECT_EQ(read(file.file()), serialize(c));
    EXPECT_FALSE(fs::exists(dir() / "config.json.bad"));  // a good file is not kept aside
}

TEST_F(SettingsFileTest, BrokenFileIsWarnedAboutOnceAndKeptOnFirstSave) {
    const std::string broken = R"({"show_volume": "yes", "media_keys": false})";
    write(dir() / "config.json", broken);
    write(dir() / "config.json.bad", "an older broken file");
    write(dir() / "config.json.bad.1", "an even older one");

    log::Capture capture;
    SettingsFile file;
    EXPECT_EQ(file.load(), AppConfig{});  // whole file discarded, not merged
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].target, "trellin.config");
    EXPECT_EQ(lines[0].level, spdlog::level::warn);
    EXPECT_THAT(lines[0].text, HasSubstr((dir() / "config.json").string()));
    EXPECT_THAT(lines[0].text, HasSubstr("show_volume is not a boolean"));
    EXPECT_EQ(read(dir() / "config.json"), broken);  // loading leaves it alone

    // Kept under the first free number: the older kept files stay as they were.
    AppConfig first;
    first.invert_scroll = true;
    ASSERT_TRUE(file.save(first));
    EXPECT_EQ(read(dir() / "config.json.bad.2"), broken);
    EXPECT_EQ(read(dir() / "config.json.bad"), "an older broken file");
    EXPECT_EQ(read(dir() / "config.json.bad.1"), "an even older one");
    EXPECT_EQ(read(dir() / "config.json"), serialize(first));

    // Later saves replace config.json only; the kept file stays.
    AppConfig second = first;
    second.show_volume = true;
    ASSERT_TRUE(file.save(second));
    EXPECT_EQ(read(dir() / "config.json.bad.2"), broken);
    // The broken file is dealt with by the first save; a second move would put the good
    // config.json under number 3.
    EXPECT_FALSE(fs::exists(dir() / "config.json.bad.3"));
    EXPECT_EQ(read(dir() / "config.json"), serialize(second));
    EXPECT_EQ(capture.lines().size(), 1u);  // save logs nothing
}

TEST_F(SettingsFileTest, EachBrokenFileIsKeptBesideTheEarlierOnes) {
    // Two sessions in a row each find a broken file; a directory in the way
    // of a kept name is passed over, not a reason to fail.
    fs::create_directories(dir() / "config.json.bad");
    for (const std::string broken : {"{ first", "{ second"}) {
        write(dir() / "config.json", broken);
        SettingsFile file;
        EXPECT_EQ(file.load(), AppConfig{});
        ASSERT_TRUE(file.save(AppConfig{}));
        // The second save must move nothing: otherwise the good file from the first one would take
        // .bad.2, and the second broken text would end up under a later number.
        ASSERT_TRUE(file.save(AppConfig{}));
    }
    EXPECT_TRUE(fs::is_directory(dir() / "config.json.bad"));
    EXPECT_EQ(read(dir() / "config.json.bad.1"), "{ first");
    EXPECT_EQ(read(dir() / "config.json.bad.2"), "{ second");
    EXPECT_EQ(read(dir() / "config.json"), serialize(AppConfig{}));
}

TEST_F(SettingsFileTest, FileLargerThan64KiBIsRefusedBeforeReading) {
    // Valid JSON padded with whitespace: only its size is wrong.
    const std::string body = R"({"media_keys": false})";
    // The body has 21 bytes, so 65,515 spaces bring the file to 65,536, the largest size that is
    // accepted. The false value proves that it was read and not replaced by the defaults.
    write(dir() / "config.json", body + std::string(64 * 1024 - body.size(), ' '));
    EXPECT_FALSE(SettingsFile().load().media_keys);  // exactly 64 KiB is read

    write(dir() / "config.json", body + std::string(64 * 1024 + 1 - body.size(), ' '));
    log::Capture capture;
    SettingsFile file;
    EXPECT_EQ(file.load(), AppConfig{});
    EXPECT_EQ(capture.count("larger than 64 KiB"), 1u);
    ASSERT_TRUE(file.save(AppConfig{}));
    EXPECT_EQ(fs::file_size(dir() / "config.json.bad"), 64u * 1024 + 1);
}

TEST_F(SettingsFileTest, HugeSparseFileIsRefusedWithoutReadingIt) {
    write(dir() / "config.json", "{}");
    // The shift is done in uintmax_t because 2 << 30 does not fit a 32-bit int. A loader that read
    // first and measured later would have to take in 2 GiB of zeros.
    fs::resize_file(dir() / "config.json", std::uintmax_t{2} << 30);  // 2 GiB of holes
    log::Capture capture;
    EXPECT_EQ(SettingsFile().load(), AppConfig{});
    EXPECT_EQ(capture.count("larger than 64 KiB"), 1u);
}

TEST_F(SettingsFileTest, NulAndWhatFollowsIsBrokenAndKept) {
    // These are 20 bytes of a complete object, the NUL, then 9 more bytes. A reader that stops at
    // the NUL would find valid JSON with media_keys false.
    const std::string text("{\"media_keys\":false}\0{\"garbage", 30);
    write(dir() / "config.json", text);
    log::Capture capture;
    SettingsFile file;
    EXPECT_TRUE(file.load().media_keys);  // the defaults, not the part before the NUL
    EXPECT_EQ(capture.count("NUL byte"), 1u);
    ASSERT_TRUE(file.save(AppConfig{}));
    EXPECT_EQ(read(dir() / "config.json.bad"), text);
}

TEST_F(SettingsFileTest, KilledWhileSavingLeavesTheOldOrTheNewFile) {
    // A child saves two settings in turn as fast as it can; it is killed at a
    // varying moment, and the file must then read as one of the two.
    AppConfig a;
    a.default_target_id = "speaker:RINCON_A";
    AppConfig b = a;
    // The two texts differ in length by about 2000 bytes, so a file rewritten in place could be
    // caught half written or with the tail of the longer one.
    b.default_target_id = "group:RINCON_B:" + std::string(2000, 'x');  // a longer write
    b.show_volume = true;
    // Gives the file valid content even if the first child is killed before its first save.
    ASSERT_TRUE(SettingsFile().save(a));
    // The pause before the kill grows from 2 ms in the first round to 16.4 ms in the last, so the
    // kills can fall at different points of a save.
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SettingsFile file;
            // Starts with b and alternates. The loop has no end on purpose: a child that left it
            // would go on running the test program next to the parent.
            for (unsigned i = 0;; ++i) (void)file.save(i % 2 ? a : b);
        }
        ::usleep(2000 + 600 * round);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Parsed directly, because load would turn a damaged file into defaults and show the
        // damage only as a log line.
        auto saved = parse(read(dir() / "config.json"));
        ASSERT_TRUE(saved) << "round " << round << ": " << saved.error().message;
        EXPECT_TRUE(*saved == a || *saved == b) << "round " << round;
    }
}

TEST_F(SettingsFileTest, NonUtf8FileIsTreatedAsBroken) {
    // C3 announces a two-byte character, but 28 is no continuation byte.
    write(dir() / "config.json", "{\"default_target_id\": \"speaker:\xc3\x28\"}");
    log::Capture capture;
    SettingsFile file;
    EXPECT_EQ(file.load(), AppConfig{});
    EXPECT_EQ(capture.count("UTF-8"), 1u);
    ASSERT_TRUE(file.save(AppConfig{}));
    EXPECT_TRUE(fs::exists(dir() / "config.json.bad"));
}

TEST_F(SettingsFileTest, UnreadableFileIsWarnedAboutAndKept) {
    // A directory where the file should be cannot be read as one.
    fs::create_directories(dir() / "config.json");
    log::Capture capture;
    SettingsFile file;
    EXPECT_EQ(file.load(), AppConfig{});
    EXPECT_EQ(capture.count("Is a directory"), 1u);
    ASSERT_TRUE(file.save(AppConfig{}));
    // The first save moves the directory aside just as it does a broken file, which frees the name
    // for a regular file.
    EXPECT_TRUE(fs::is_directory(dir() / "config.json.bad"));
    EXPECT_TRUE(fs::is_regular_file(dir() / "config.json"));
}

TEST_F(SettingsFileTest, FifoInPlaceOfTheFileDoesNotHang) {
    fs::create_directories(dir());
    // A plain open of a FIFO for reading waits until somebody opens it for writing, and nobody
    // does here, so a loader that ignored the file type could block the test for good.
    ASSERT_EQ(::mkfifo((dir() / "config.json").c_str(), 0600), 0);
    log::Capture capture;
    EXPECT_EQ(SettingsFile().load(), AppConfig{});
    EXPECT_EQ(capture.count("not a regular file"), 1u);
}

TEST_F(SettingsFileTest, DirectoryThatCannotBeCreatedIsAnError) {
    write(root_ / "blocker", "a file, not a directory");
    SettingsFile file(root_ / "blocker" / "trellin");
    auto saved = file.save(AppConfig{});
    ASSERT_FALSE(saved);
    EXPECT_THAT(saved.error().message, HasSubstr((root_ / "blocker" / "trellin").string()));
    EXPECT_THAT(saved.error().message, HasSubstr("Not a directory"));
}

TEST_F(SettingsFileTest, UnwritableDirectoryIsAnError) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    fs::create_directories(dir());
    // Read and execute still let save look into the directory; creating an entry in it is what
    // fails.
    fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
    SettingsFile file;
    auto saved = file.save(AppConfig{});
    ASSERT_FALSE(saved);
    EXPECT_THAT(saved.error().message, HasSubstr(dir().string()));
    EXPECT_THAT(saved.error().message, HasSubstr("Permission denied"));
    // TearDown restores the permissions of root_ only, not of this directory below it.
    fs::permissions(dir(), fs::perms::owner_all);
}

TEST_F(SettingsFileTest, OldFixedTemporaryNameInTheWayDoesNotBlockSaving) {
    // A save that wrote through this fixed temporary name could not open it, as it is a directory.
    fs::create_directories(dir() / "config.json.tmp");
    SettingsFile file;
    ASSERT_TRUE(file.save(AppConfig{"speaker:new", false, false, false, false, true}));
    EXPECT_EQ(file.load().default_target_id, "speaker:new");
}

TEST_F(SettingsFileTest, FailedRenameLeavesNoTemporaryFile) {
    // A non-empty directory named config.json cannot be replaced by a rename.
    write(dir() / "config.json" / "inside", "x");
    SettingsFile file(dir());  // never loaded: nothing is moved aside
    auto saved = file.save(AppConfig{});
    ASSERT_FALSE(saved);
    EXPECT_THAT(saved.error().message, HasSubstr("cannot rename"));
    EXPECT_THAT(saved.error().message, HasSubstr((dir() / "config.json").string()));
    // The test does not know the name of the temporary file, so it scans the whole directory:
    // after the failure only config.json may be in it.
    for (const auto& entry : fs::directory_iterator(dir())) {
        EXPECT_EQ(entry.path().filename(), "config.json") << "left behind: " << entry.path();
    }
}

}  // namespace
}  // namespace trellin::config
