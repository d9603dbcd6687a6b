// The NSMenu the renderer builds from the core's menu model, driven as AppKit
// drives it.
#import <AppKit/AppKit.h>

#include "platform/macos/menu_renderer.h"
#include "platform/macos/ns_text.h"
#include "platform/macos/objc_memory.h"
#include "support/menu_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trellin::platform::macos {
namespace {

class MenuRenderer : public ::testing::Test {
protected:
    MenuRenderer() {
        MenuActions actions;
        actions.chosen = [this](const std::string& id) { chosen_.push_back(id); };
        actions.quit = [this] { ++quits_; };
        target_.reset(TR_AUTORELEASE([[TRMenuTarget alloc] initWithActions:actions]));
    }

    NSMenu* render(const Menu& menu) {
        menu_.reset(render_menu(menu, target_.get()));
        return menu_.get();
    }
    static std::string title(NSMenuItem* item) { return std_text([item title]); }

    // The model as the rendered menu shows it, checked entry by entry.
    void expect_same(NSMenu* menu, const Menu& model, const std::string& where) {
        ASSERT_EQ([menu numberOfItems], static_cast<NSInteger>(model.size())) << where;
        EXPECT_FALSE([menu autoenablesItems]) << where;
        for (std::size_t i = 0; i < model.size(); ++i) {
            const MenuEntry& entry = model[i];
            NSMenuItem* item = [menu itemAtIndex:static_cast<NSInteger>(i)];
            const std::string at = where + " / " + (entry.title.empty() ? "#" + std::to_string(i) : entry.title);
            EXPECT_EQ([item isSeparatorItem] ? true : false, entry.kind == MenuEntry::Kind::separator) << at;
            if (entry.kind == MenuEntry::Kind::separator) continue;
            EXPECT_EQ(title(item), entry.title) << at;
            bool enabled = entry.kind != MenuEntry::Kind::disabled && entry.enabled;
            EXPECT_EQ([item isEnabled] ? true : false, enabled) << at;
            bool checked =
                (entry.kind == MenuEntry::Kind::checkbox || entry.kind == MenuEntry::Kind::radio) && entry.checked;
            EXPECT_EQ([item state], checked ? NSControlStateValueOn : NSControlStateValueOff) << at;
            EXPECT_EQ([item hasSubmenu] ? true : false, entry.kind == MenuEntry::Kind::submenu) << at;
            if (entry.kind == MenuEntry::Kind::submenu) {
                EXPECT_EQ(std_text([[item submenu] title]), entry.title) << at;
                expect_same([item submenu], entry.children, at);
            }
            if (entry.kind == MenuEntry::Kind::disabled) {
                EXPECT_EQ([item action], (SEL)0) << at;
            }
        }
    }

    Strong<TRMenuTarget> target_;
    Strong<NSMenu> menu_;
    std::vector<std::string> chosen_;
    int quits_ = 0;
};

TEST_F(MenuRenderer, ShowsTheModelEntryByEntry) {
    for (const Menu& model : {samples::nothing_found(), samples::household()}) {
        NSMenu* menu = render(model);
        EXPECT_EQ(std_text([menu title]), "");
        expect_same(menu, model, "menu");
    }
}

TEST_F(MenuRenderer, EveryChoiceReachesTheCoreWithItsOwnId) {
    const Menu model = samples::household();
    NSMenu* menu = render(model);
    // Each entry with an id, chosen through AppKit, in menu order; a
    // disabled one, whatever AppKit does with it, sends nothing.
    std::vector<std::string> expected;
    std::vector<std::pair<NSMenu*, const Menu*>> menus{{menu, &model}};
    for (std::size_t m = 0; m < menus.size(); ++m) {
        auto [native, entries] = menus[m];
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const MenuEntry& entry = (*entries)[i];
            NSMenuItem* item = [native itemAtIndex:static_cast<NSInteger>(i)];
            if (entry.kind == MenuEntry::Kind::submenu) menus.push_back({[item submenu], &entry.children});
            if (!entry.has_id()) continue;
            if (entry.enabled) {
                expected.push_back(entry.id);
                [native performActionForItemAtIndex:static_cast<NSInteger>(i)];
            } else {
                ASSERT_EQ([item target], (id)target_.get());
                [target_.get() handleAction:item];
            }
        }
    }
    EXPECT_EQ(chosen_, expected);
    EXPECT_EQ(quits_, 0);
}

TEST_F(MenuRenderer, IdsArriveByteForByte) {
    // Ids are never passed through NSString: not even bytes that are not UTF-8 change.
    const std::vector<std::string> ids = {"favorite:FV:2/17?sid=254&flags=8300",
                                          "target:speaker:K\xFC"
                                          "che",
                                          std::string("odd\0id", 6), ""};
    Menu model;
    for (const auto& id : ids) model.push_back(MenuEntry::action("Entry", id));
    NSMenu* menu = render(model);
    for (NSInteger i = 0; i < [menu numberOfItems]; ++i) [menu performActionForItemAtIndex:i];
    EXPECT_EQ(chosen_, ids);
}

TEST_F(MenuRenderer, QuitIsTheLastEntryWithCommandQ) {
    NSMenu* menu = render(samples::nothing_found());
    NSMenuItem* quit = [menu itemAtIndex:[menu numberOfItems] - 1];
    EXPECT_EQ(title(quit), "Quit");
    EXPECT_EQ(std_text([quit keyEquivalent]), "q");
    [menu performActionForItemAtIndex:[menu numberOfItems] - 1];
    EXPECT_EQ(quits_, 1);
    EXPECT_TRUE(chosen_.empty());
}

TEST_F(MenuRenderer, TitlesFromTheNetworkShowWhateverTheyHold) {
    struct Case {
        std::string title;
        std::string shown;
    } cases[] = {
        {"Küche", "Küche"},
        {"Bad\xFF"
         "room",
         "Bad\xEF\xBF\xBD"
         "room"},  // not UTF-8
        {std::string("Nul\0l", 5), "Nul\xEF\xBF\xBD"
                                   "l"},  // would end a C string
        {"", ""},
    };
    for (const auto& c : cases) {
        NSMenu* menu = render({MenuEntry::disabled(c.title)});
        EXPECT_EQ(title([menu itemAtIndex:0]), c.shown);
    }
}

TEST_F(MenuRenderer, AClickOnAnEntryThatIsGoneDoesNothing) {
    NSMenu* menu = render({MenuEntry::action("Play", "toggle_play_pause")});
    NSMenuItem* item = [menu itemAtIndex:0];
    [item setTag:7];
    [target_.get() handleAction:item];
    [target_.get() handleAction:nil];
    [target_.get() handleAction:menu];
    EXPECT_TRUE(chosen_.empty());
}

}  // namespace
}  // namespace trellin::platform::macos
