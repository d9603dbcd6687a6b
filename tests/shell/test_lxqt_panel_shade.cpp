/*
 * Checks how the panel's shade, light or dark, is worked out for LXQt. The first test feeds style
 * sheet text straight to the parser. The others build configuration and theme folders on disk and
 * let lxqt_panel_shade go from lxqt.conf to the theme's name, to its lxqt-panel.qss and to the
 * shade. The fallbacks differ: a style sheet without a usable panel colour counts as light, but
 * having no theme at all counts as dark.
 */
#include "platform/linux/lxqt_panel_shade.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

namespace trellin::platform::linux_shell {
namespace {
namespace fs = std::filesystem;

// The table covers the ways a colour may be written: hex with three or six digits, rgba with alpha
// as a percentage, a fraction or 0-255, and gradients. White at alpha 0.1 is expected to be dark,
// so opacity counts as well as colour.
TEST(LxqtPanelShade, ReadFromTheThemesPanelRule) {
    struct Case {
        const char* what;
        const char* qss;
        PanelShade shade;
    };
    // The rules of LXQt's own themes, and what a user's may hold.
    const Case cases[] = {
        {"Clearlooks",
         "LXQtPanel #BackgroundWidget {\n    background-color: #edeceb;\n    border: 0px solid #1a1a1a;\n}",
         PanelShade::light},
        {"debian: translucent black", "LXQtPanel #BackgroundWidget {\n    background:rgba(0, 0, 0, 80%);\n}",
         PanelShade::dark},
        {"dark", "LXQtPanel #BackgroundWidget {\n    background: rgba(0, 0, 0, 50%);\n}", PanelShade::dark},
        {"light gradient",
         "LXQtPanel #BackgroundWidget { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #EFEFEF, "
         "stop:0.5 #dfdfdf, stop:1 #c0c0c0); }",
         PanelShade::light},
        {"ambiance gradient",
         "LXQtPanel #BackgroundWidget { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #515048, "
         "stop:1 #3C3B37); }",
         PanelShade::dark},
        {"short hex", "#BackgroundWidget { background: #222 }", PanelShade::dark},
        {"rgb, alpha as 0-255", "#BackgroundWidget { background: rgba(250, 250, 250, 255); }", PanelShade::light},
        {"white fading to nothing", "#BackgroundWidget { background: rgba(255, 255, 255, 0.1); }", PanelShade::dark},
        {"other rules first", "QToolTip { background: #000; }\nLXQtPanel #BackgroundWidget { background: #fafafa; }",
         PanelShade::light},
        {"a palette role: unknown, as before", "#BackgroundWidget { background: palette(text); }", PanelShade::light},
        {"an image only", "#BackgroundWidget { background-image: url(panel.svg); }", PanelShade::light},
        {"no panel rule", "QToolTip { background: #000; }", PanelShade::light},
        {"an unclosed rule", "#BackgroundWidget { background: #000", PanelShade::light},
        {"empty", "", PanelShade::light},
    };
    for (const auto& c : cases) EXPECT_EQ(panel_shade_from_stylesheet(c.qss), c.shade) << c.what;
}

// A user's and the system's XDG folders in a temporary directory.
class LxqtThemeFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place and returns the same buffer, so it needs a writable
        // string and not a temporary path's constant one.
        std::string pattern = (fs::temp_directory_path() / "trellin-lxqt-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        // Index 0 is the user's folder and index 1 the system's, in order of preference. The
        // helpers below take the same index.
        dirs_.config = {root_ / "config", root_ / "etc-xdg"};
        dirs_.data = {root_ / "data", root_ / "usr-share"};
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    void config(int which, const std::string& text) { write(dirs_.config[which] / "lxqt" / "lxqt.conf", text); }
    void theme(int which, const std::string& name, const std::string& background) {
        write(dirs_.data[which] / "lxqt" / "themes" / name / "lxqt-panel.qss",
              "LXQtPanel #BackgroundWidget {\n    background: " + background + ";\n}\n");
    }

    fs::path root_;
    XdgDirs dirs_;
};

// The steps build on each other: files written earlier stay in place, so a later result depends on
// what the earlier steps left behind.
TEST_F(LxqtThemeFolders, TheConfiguredThemeDecides) {
    EXPECT_EQ(lxqt_panel_shade(dirs_), PanelShade::dark) << "no lxqt.conf: no theme, a black panel";

    theme(1, "Clearlooks", "#edeceb");
    theme(1, "debian", "rgba(0, 0, 0, 80%)");
    config(1, "[General]\ntheme=Clearlooks\nicon_theme=breeze\n\n[Qt]\nfont=\"Sans,11,-1,5,50,0,0,0,0,0\"\n");
    EXPECT_EQ(lxqt_panel_shade(dirs_), PanelShade::light) << "the system's default";

    config(0, "[General]\ntheme=debian\nicon_theme=Papirus-Dark\n");
    EXPECT_EQ(lxqt_panel_shade(dirs_), PanelShade::dark) << "the user's choice";

    // The same theme name now exists in both data folders, dark in the system's and light in the
    // user's, so the answer shows which copy was read.
    theme(0, "debian", "#f0f0f0");
    EXPECT_EQ(lxqt_panel_shade(dirs_), PanelShade::light) << "the user's copy of a theme comes first";

    // The system's file still names Clearlooks, which is light. Getting dark shows that the user's
    // file replaces it whole and is not filled up from it.
    config(0, "[General]\nicon_theme=Papirus-Dark\n");
    EXPECT_EQ(lxqt_panel_shade(dirs_), PanelShade::dark) << "the user's file names no theme: none";

    config(0, "[General]\ntheme=gone\n");
    EXPECT_EQ(lxqt_panel_shade(dirs_), PanelShade::dark) << "a theme that is not installed: none";

    // The path in the next setting would lead to this white theme if it were followed, and the
    // answer would be light. Dark shows that it was not.
    theme(0, "x", "#ffffff");
    config(0, "[General]\ntheme=../themes/x\n");
    EXPECT_EQ(lxqt_panel_shade(dirs_), PanelShade::dark) << "a name, never a path";
}

}  // namespace
}  // namespace trellin::platform::linux_shell
