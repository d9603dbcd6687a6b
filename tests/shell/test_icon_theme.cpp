/*
 * Checks how the folder with the tray icons is chosen from a list of candidates, and how a single
 * icon is looked up in it. The fixture builds one empty folder and one holding a single icon.
 */
#include "platform/linux/icon_theme.h"

#include <gtest/gtest.h>

#include <fstream>

namespace trellin::platform::linux_shell {
namespace {
namespace fs = std::filesystem;

class IconThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart; a leftover folder with
        // the same id is removed first.
        root_ = fs::temp_directory_path() / ("desktops-icon-theme-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "empty");
        fs::create_directories(root_ / "full" / "hicolor" / "scalable" / "status");
        std::ofstream(root_ / "full" / "hicolor" / "scalable" / "status" / "trellin-speaker-symbolic.svg") << "<svg/>";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(IconThemeTest, FirstFolderHoldingTheIconsWins) {
    // A folder that does not exist and one without icons are both passed over, not treated as
    // errors.
    EXPECT_EQ(find_icon_theme_path({root_ / "missing", root_ / "empty", root_ / "full"}), root_ / "full");
    EXPECT_EQ(find_icon_theme_path({fs::path{}, root_ / "full" / "."}), root_ / "full") << "made canonical";
    EXPECT_EQ(find_icon_theme_path({root_ / "empty"}), std::nullopt) << "none: the pixmap only";
}

TEST_F(IconThemeTest, IconsAreLookedUpWhereTheHicolorThemeKeepsThem) {
    EXPECT_TRUE(theme_has_icon(root_ / "full", "trellin-speaker-symbolic"));
    EXPECT_FALSE(theme_has_icon(root_ / "full", "trellin-play-symbolic"));
    EXPECT_FALSE(theme_has_icon(root_ / "empty", "trellin-speaker-symbolic"));
}

}  // namespace
}  // namespace trellin::platform::linux_shell
