#include "platform/linux/about_window.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

namespace trellin::platform::linux_shell {
namespace {
namespace fs = std::filesystem;

// The companion is looked for relative to the program, never at a folder
// fixed when the build was configured: a build tree, any install prefix and
// the unpacked package each find their own.
class AboutProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("trellin-about-program-" + std::to_string(::getpid()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path place(const fs::path& relative, fs::perms perms = fs::perms::owner_all) {
        const fs::path file = root_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, perms);
        return file;
    }

    fs::path root_;
};

TEST_F(AboutProgramTest, FoundBesideTheProgramOrInTheInstallLayout) {
    struct Case {
        const char* what;
        std::vector<fs::path> files;  // what lies under the root
        fs::path program;
        fs::path expected;
    } cases[] = {
        {"build tree", {"build/trellin", "build/trellin-about"}, "build/trellin", "build/trellin-about"},
        {"install prefix",
         {"opt/bin/trellin", "opt/libexec/trellin/trellin-about"},
         "opt/bin/trellin",
         "opt/libexec/trellin/trellin-about"},
        {"unpacked package",
         {"x/usr/bin/trellin", "x/usr/libexec/trellin/trellin-about"},
         "x/usr/bin/trellin",
         "x/usr/libexec/trellin/trellin-about"},
        {"both: the build tree's own first",
         {"y/bin/trellin", "y/bin/trellin-about", "y/libexec/trellin/trellin-about"},
         "y/bin/trellin",
         "y/bin/trellin-about"},
        // Missing: the place it should be, so that the failure to start names it.
        {"missing", {"z/bin/trellin"}, "z/bin/trellin", "z/libexec/trellin/trellin-about"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& f : c.files) place(f);
        EXPECT_EQ(find_about_program(root_ / c.program), root_ / c.expected);
    }
}

TEST_F(AboutProgramTest, AFileBesideThatCannotRunIsPassedOver) {
    place("bin/trellin");
    place("bin/trellin-about", fs::perms::owner_read | fs::perms::owner_write);
    place("libexec/trellin/trellin-about");
    EXPECT_EQ(find_about_program(root_ / "bin" / "trellin"), root_ / "libexec" / "trellin" / "trellin-about");
}

}  // namespace
}  // namespace trellin::platform::linux_shell
