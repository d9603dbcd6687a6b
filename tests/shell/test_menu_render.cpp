/*
 * Checks how a Menu model becomes a tree of libdbusmenu items, without any bus. render_menu builds
 * the tree below a root item, and update_menu changes it from one model to the next, in place when
 * just titles, states or checks differ. Clicks are simulated on the items and end up in the two
 * MenuActions callbacks, which record ids and count quits. Item ids tell whether an entry was kept
 * or built anew.
 */
#include "platform/linux/menu_render.h"
#include "support/menu_samples.h"

#include <gtest/gtest.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>

#include <vector>

namespace trellin::platform::linux_shell {
namespace {

class MenuRender : public ::testing::Test {
protected:
    // The callbacks write to this fixture, so items that hold the shared actions must not be
    // clicked once it is gone.
    MenuRender() : root_(dbusmenu_menuitem_new()) {
        actions_->chosen = [this](const std::string& id) { chosen_.push_back(id); };
        actions_->quit = [this] { ++quits_; };
    }
    // The fixture owns the root's one reference from dbusmenu_menuitem_new; the tree below goes
    // with it.
    ~MenuRender() override { g_object_unref(root_); }

    // The position is the one in the model, separators included. Beyond the end the result is
    // null, so tests check the length of the list where it matters.
    DbusmenuMenuitem* child(DbusmenuMenuitem* parent, guint index) {
        GList* children = dbusmenu_menuitem_get_children(parent);
        return DBUSMENU_MENUITEM(g_list_nth_data(children, index));
    }
    // A missing property reads as an empty string. Where absence itself is the point, tests ask
    // dbusmenu_menuitem_property_exist instead.
    static std::string prop(DbusmenuMenuitem* item, const char* name) {
        const gchar* value = dbusmenu_menuitem_property_get(item, name);
        return value ? value : "";
    }
    static void click(DbusmenuMenuitem* item) {
        // A new variant is floating, and a callee that sinks it would take it over. ref_sink makes
        // this function the owner, so the unref below is right whatever the handler does.
        GVariant* data = g_variant_ref_sink(g_variant_new_int32(0));
        dbusmenu_menuitem_handle_event(item, DBUSMENU_MENUITEM_EVENT_ACTIVATED, data, 0);
        g_variant_unref(data);
    }
    void render(const Menu& menu) { render_menu(root_, menu, actions_); }

    DbusmenuMenuitem* root_;
    std::shared_ptr<MenuActions> actions_ = std::make_shared<MenuActions>();
    std::vector<std::string> chosen_;
    int quits_ = 0;
};

// In a dbusmenu label a single underscore marks the access key and is not drawn, while a doubled
// one shows as one. So the four in "__init__" become eight; other characters, "&" among them, pass
// unchanged.
TEST(MenuLabel, UnderscoresAreDoubledSoTheyShow) {
    EXPECT_EQ(escape_label("Kid_Room"), "Kid__Room");
    EXPECT_EQ(escape_label("__init__"), "____init____");
    EXPECT_EQ(escape_label("Play"), "Play");
    EXPECT_EQ(escape_label(""), "");
    EXPECT_EQ(escape_label("Rock & Roll 100%"), "Rock & Roll 100%");
}

TEST_F(MenuRender, ToggleTypeFollowsTheKindNeverTheId) {
    // The id "mute" appears twice, as a checkbox and as a plain action, and just the checkbox may
    // get a toggle.
    struct Case {
        MenuEntry entry;
        const char* toggle_type;  // nullptr: no toggle
    } cases[] = {
        {MenuEntry::radio("Kitchen", "target:speaker:RINCON_1", false), DBUSMENU_MENUITEM_TOGGLE_RADIO},
        {MenuEntry::checkbox("Mute", "mute", false), DBUSMENU_MENUITEM_TOGGLE_CHECK},
        {MenuEntry::checkbox("A new toggle", "some_new_setting", true), DBUSMENU_MENUITEM_TOGGLE_CHECK},
        {MenuEntry::action("Mute", "mute"), nullptr},
        {MenuEntry::action("25%", "vol:25"), nullptr},
        {MenuEntry::action("Refresh", "refresh"), nullptr},
    };
    // Rendering replaces the previous entry, so the one under test is at index 0 each time.
    for (const auto& c : cases) {
        render({c.entry});
        DbusmenuMenuitem* item = child(root_, 0);
        if (c.toggle_type) {
            EXPECT_EQ(prop(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE), c.toggle_type) << c.entry.title;
            EXPECT_EQ(
                dbusmenu_menuitem_property_get_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE),
                c.entry.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
        } else {
            EXPECT_FALSE(dbusmenu_menuitem_property_exist(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE)) << c.entry.title;
        }
    }
}

TEST_F(MenuRender, RendersEveryKind) {
    render({
        MenuEntry::action("Pause", "toggle_play_pause", false),
        MenuEntry::separator(),
        MenuEntry::submenu("Speakers", {MenuEntry::radio("Kid_Room", "target:speaker:A", true),
                                        MenuEntry::radio("Office", "target:speaker:B", false)}),
        MenuEntry::disabled("No favorites"),
        MenuEntry::quit(),
    });
    // The submenu counts as one here; its two entries hang below its own item.
    ASSERT_EQ(g_list_length(dbusmenu_menuitem_get_children(root_)), 5u);

    DbusmenuMenuitem* play = child(root_, 0);
    EXPECT_EQ(prop(play, DBUSMENU_MENUITEM_PROP_LABEL), "Pause");
    // The action was made with false as its last argument, which is its enabled state.
    EXPECT_FALSE(dbusmenu_menuitem_property_get_bool(play, DBUSMENU_MENUITEM_PROP_ENABLED));
    EXPECT_FALSE(dbusmenu_menuitem_property_exist(play, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE));

    EXPECT_EQ(prop(child(root_, 1), DBUSMENU_MENUITEM_PROP_TYPE), DBUSMENU_CLIENT_TYPES_SEPARATOR);

    DbusmenuMenuitem* speakers = child(root_, 2);
    EXPECT_EQ(prop(speakers, DBUSMENU_MENUITEM_PROP_LABEL), "Speakers");
    // This property tells the host that the item opens a submenu; having children is not enough by
    // itself.
    EXPECT_EQ(prop(speakers, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY), DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
    ASSERT_EQ(g_list_length(dbusmenu_menuitem_get_children(speakers)), 2u);
    DbusmenuMenuitem* kid = child(speakers, 0);
    EXPECT_EQ(prop(kid, DBUSMENU_MENUITEM_PROP_LABEL), "Kid__Room");
    EXPECT_EQ(prop(kid, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE), DBUSMENU_MENUITEM_TOGGLE_RADIO);
    EXPECT_EQ(dbusmenu_menuitem_property_get_int(kid, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE),
              DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
    DbusmenuMenuitem* office = child(speakers, 1);
    EXPECT_EQ(prop(office, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE), DBUSMENU_MENUITEM_TOGGLE_RADIO);
    EXPECT_EQ(dbusmenu_menuitem_property_get_int(office, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE),
              DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);

    DbusmenuMenuitem* none = child(root_, 3);
    EXPECT_EQ(prop(none, DBUSMENU_MENUITEM_PROP_LABEL), "No favorites");
    EXPECT_FALSE(dbusmenu_menuitem_property_get_bool(none, DBUSMENU_MENUITEM_PROP_ENABLED));

    EXPECT_EQ(prop(child(root_, 4), DBUSMENU_MENUITEM_PROP_LABEL), "Quit");
}

TEST_F(MenuRender, ClicksCarryTheIdAndDisabledEntriesDoNothing) {
    render({
        MenuEntry::action("Play", "toggle_play_pause", false),
        MenuEntry::action("Refresh", "refresh"),
        MenuEntry::disabled("No speakers found"),
        MenuEntry::separator(),
        MenuEntry::submenu("Settings", {MenuEntry::checkbox("Show Volume", "show_volume", false)}),
        MenuEntry::quit(),
    });
    // A host may still send a click for an entry that is disabled or cannot be chosen, so the
    // handler has to ignore it and not rely on the host.
    click(child(root_, 0));  // disabled action
    click(child(root_, 2));  // disabled entry
    click(child(root_, 3));  // separator
    click(child(root_, 4));  // the submenu's own item
    EXPECT_TRUE(chosen_.empty());
    EXPECT_EQ(quits_, 0);

    click(child(root_, 1));
    // The entry inside the submenu reports its own id; nothing of the parent is added to it.
    click(child(child(root_, 4), 0));
    EXPECT_EQ(chosen_, (std::vector<std::string>{"refresh", "show_volume"}));

    click(child(root_, 5));
    EXPECT_EQ(quits_, 1);
    EXPECT_EQ(chosen_.size(), 2u) << "Quit carries no id";
}

// Walks model and item tree side by side, clicks whatever has an id, and expects the ids of the
// enabled entries in click order. Quit has no id and is skipped, which is why the quit count stays
// at zero.
TEST_F(MenuRender, EveryEnabledEntryOfTheSampleMenusSendsItsId) {
    for (const Menu& model : {samples::nothing_found(), samples::household()}) {
        chosen_.clear();
        render(model);
        std::vector<std::string> expected;
        // A work list instead of recursion: submenus found on the way are appended and visited
        // later, level by level.
        std::vector<std::pair<DbusmenuMenuitem*, const Menu*>> menus{{root_, &model}};
        for (std::size_t m = 0; m < menus.size(); ++m) {
            // The pair is copied out, and the loop above goes by index, because push_back further
            // down may move the vector's elements.
            auto [parent, entries] = menus[m];
            ASSERT_EQ(g_list_length(dbusmenu_menuitem_get_children(parent)), entries->size());
            for (std::size_t i = 0; i < entries->size(); ++i) {
                const MenuEntry& entry = (*entries)[i];
                DbusmenuMenuitem* item = child(parent, static_cast<guint>(i));
                if (entry.kind == MenuEntry::Kind::submenu) menus.push_back({item, &entry.children});
                if (!entry.has_id()) continue;
                // Disabled entries are clicked as well but not expected, so one that sent its id
                // would make the lists differ.
                if (entry.enabled) expected.push_back(entry.id);
                click(item);
            }
        }
        EXPECT_EQ(chosen_, expected);
    }
    EXPECT_EQ(quits_, 0);
}

TEST_F(MenuRender, RenderingAgainReplacesTheWholeLayout) {
    render({MenuEntry::action("Play", "toggle_play_pause"), MenuEntry::separator(), MenuEntry::quit()});
    DbusmenuMenuitem* first = child(root_, 0);
    // The number is kept because the next render replaces the item, and the pointer must not be
    // used after that.
    const gint first_id = dbusmenu_menuitem_get_id(first);
    render({MenuEntry::disabled("No speakers found"), MenuEntry::separator(), MenuEntry::action("Refresh", "refresh"),
            MenuEntry::quit()});
    ASSERT_EQ(g_list_length(dbusmenu_menuitem_get_children(root_)), 4u);
    EXPECT_EQ(prop(child(root_, 0), DBUSMENU_MENUITEM_PROP_LABEL), "No speakers found");
    // With fresh ids, a late click meant for an old entry cannot land on the new one in its place.
    EXPECT_NE(dbusmenu_menuitem_get_id(child(root_, 0)), first_id) << "ids of the old layout are not reused";
    click(child(root_, 2));
    EXPECT_EQ(chosen_, (std::vector<std::string>{"refresh"}));

    // An empty model clears the tree; the root itself stays.
    render({});
    EXPECT_EQ(g_list_length(dbusmenu_menuitem_get_children(root_)), 0u);
}

// A volume read, Play turning into Pause, a check: the items stay and keep
// their ids, so an open menu stays open and a click sent just before still
// lands; its state is the new one.
TEST_F(MenuRender, TitlesStatesAndChecksChangeInPlace) {
    const Menu before{
        MenuEntry::action("Play", "toggle_play_pause", false),
        MenuEntry::submenu("Volume", {MenuEntry::checkbox("Mute", "mute", false),
                                      MenuEntry::action("Kitchen (30%)", "room:RINCON_1:vol:up")}),
        MenuEntry::disabled("Now: Song"),
        MenuEntry::quit(),
    };
    render(before);
    DbusmenuMenuitem* play = child(root_, 0);
    DbusmenuMenuitem* volume = child(root_, 1);
    DbusmenuMenuitem* mute = child(volume, 0);
    const gint play_id = dbusmenu_menuitem_get_id(play);
    click(play);
    EXPECT_TRUE(chosen_.empty()) << "disabled";

    // A copy with the same entries, kinds and ids, which is what allows the change in place.
    // Titles, enabled states and checks are what differs, also inside the submenu.
    Menu after = before;
    after[0].title = "Pause";
    after[0].enabled = true;
    after[1].children[0].checked = true;
    after[1].children[1].title = "Kitchen (35%)";
    after[2].title = "Now: Another Song";
    // The second argument must be the model the tree shows now, since the changes are worked out
    // from the two models.
    update_menu(root_, before, after, actions_);

    // Equal pointers show that the items themselves were kept, not replaced by ones that look
    // alike.
    ASSERT_EQ(child(root_, 0), play);
    ASSERT_EQ(child(root_, 1), volume);
    ASSERT_EQ(child(volume, 0), mute);
    EXPECT_EQ(dbusmenu_menuitem_get_id(play), play_id);
    EXPECT_EQ(prop(play, DBUSMENU_MENUITEM_PROP_LABEL), "Pause");
    EXPECT_TRUE(dbusmenu_menuitem_property_get_bool(play, DBUSMENU_MENUITEM_PROP_ENABLED));
    EXPECT_EQ(dbusmenu_menuitem_property_get_int(mute, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE),
              DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
    EXPECT_EQ(prop(child(volume, 1), DBUSMENU_MENUITEM_PROP_LABEL), "Kitchen (35%)");
    EXPECT_EQ(prop(child(root_, 2), DBUSMENU_MENUITEM_PROP_LABEL), "Now: Another Song");
    // This item ignored a click while disabled and was not rendered again, so its handler must go
    // by the new state and not by the one it was created with.
    click(play);
    click(mute);
    EXPECT_EQ(chosen_, (std::vector<std::string>{"toggle_play_pause", "mute"}));

    // The way back takes the models in swapped order and has to undo the states and checks as
    // well.
    update_menu(root_, after, before, actions_);
    EXPECT_EQ(child(root_, 0), play);
    EXPECT_FALSE(dbusmenu_menuitem_property_get_bool(play, DBUSMENU_MENUITEM_PROP_ENABLED));
    EXPECT_EQ(dbusmenu_menuitem_property_get_int(mute, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE),
              DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
    click(play);
    // Still the two ids from before, so the last click added nothing.
    EXPECT_EQ(chosen_.size(), 2u) << "disabled again";
}

// An entry more, fewer or another id: a new layout.
TEST_F(MenuRender, OtherChangesRenderANewLayout) {
    const Menu before{MenuEntry::action("Play", "toggle_play_pause"), MenuEntry::separator(), MenuEntry::quit()};
    // In turn: one entry more, one fewer, the same count with another id, and an action turned
    // into a submenu under the same title.
    const Menu cases[] = {
        {MenuEntry::disabled("Now: Song"), MenuEntry::action("Play", "toggle_play_pause"), MenuEntry::separator(),
         MenuEntry::quit()},
        {MenuEntry::action("Play", "toggle_play_pause"), MenuEntry::quit()},
        {MenuEntry::action("Refresh", "refresh"), MenuEntry::separator(), MenuEntry::quit()},
        {MenuEntry::submenu("Play", {MenuEntry::action("Kitchen", "target:A")}), MenuEntry::separator(),
         MenuEntry::quit()},
    };
    for (const Menu& after : cases) {
        // Each case starts from a freshly rendered tree, so that it matches the model given to
        // update_menu as the old one.
        render(before);
        const gint first_id = dbusmenu_menuitem_get_id(child(root_, 0));
        update_menu(root_, before, after, actions_);
        ASSERT_EQ(g_list_length(dbusmenu_menuitem_get_children(root_)), after.size());
        // In the second case the first entry is the same Play as before, yet it gets a new id: the
        // whole layout is built again, not just the part that differs.
        EXPECT_NE(dbusmenu_menuitem_get_id(child(root_, 0)), first_id) << after[0].title;
        EXPECT_EQ(prop(child(root_, 0), DBUSMENU_MENUITEM_PROP_LABEL), after[0].title);
    }
}

}  // namespace
}  // namespace trellin::platform::linux_shell
