"""The tray in a real panel: xfce4-panel (light theme) on Xvfb, the real
program, the simulated household in a private network namespace. What a
person sees and does: the icon stands out from the panel, the first
right-click menu is complete, a left click and three wheel notches reach the
speaker, a room joins from Group Rooms and its own volume is set from the
menu. Run by tests/shell/e2e/run.sh (see tests/shell.cmake)."""
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import harness  # noqa: E402
from harness import GLib, Home, Sim, Tray, call, name_has_owner, wait_for  # noqa: E402

MICHAEL = "Michael's Room"
WATCHER = "org.kde.StatusNotifierWatcher"
SCREEN_WIDTH, SCREEN_HEIGHT = 1024, 768
PANEL_SIZE = 32
SCREENSHOTS = os.environ.get("TRELLIN_SCREENSHOTS", os.path.join(harness.BUILD, "screenshots"))
# scripts/desktops.sh runs the same walk-through with the dark theme.
DARK = os.environ.get("TRELLIN_XFCE_DARK") == "1"
VARIANT = "dark" if DARK else "light"

# One panel along the bottom edge (clear of the About window, which opens at
# the top left without a window manager) holding only the status tray.
PANEL_XML = f"""<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="{'true' if DARK else 'false'}"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{PANEL_SIZE}"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""


def update_activation_environment(env):
    """Services the bus starts (xfconfd) read the test's folders, not the real ones."""
    call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "UpdateActivationEnvironment",
         GLib.Variant("(a{ss})", (env,)))


class XfcePanelTest(unittest.TestCase):
    def setUp(self):
        if not shutil.which("xfce4-panel"):
            if os.environ.get("TRELLIN_REQUIRE_ALL_TESTS") == "1":
                self.fail("xfce4-panel is missing: scripts/install-deps.sh installs it")
            self.skipTest("xfce4-panel is not installed")
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.home = Home()
        self.home.env["TRELLIN_LOG"] = "debug"
        channel = self.home.path("config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel)
        with open(os.path.join(channel, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_XML)
        update_activation_environment({k: self.home.env[k] for k in
                                       ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME")})
        self.panel_log = open(self.home.path("xfce4-panel.log"), "w")
        self.panel = subprocess.Popen(["xfce4-panel", "--disable-wm-check"], env=self.home.env,
                                      stdout=self.panel_log, stderr=subprocess.STDOUT)
        wait_for(lambda: name_has_owner(WATCHER), 30, what="xfce4-panel's StatusNotifierWatcher")
        self.sim = Sim()
        self.tray = Tray(self.home)
        self.tray.wait_registered(15)

    def tearDown(self):
        self.tray.stop()
        self.sim.stop()
        self.panel.terminate()
        try:
            self.panel.wait(10)
        except subprocess.TimeoutExpired:
            self.panel.kill()
            self.panel.wait()
        self.panel_log.close()
        if self._outcome_failed():
            print(self.tray.log()[-4000:], file=sys.stderr)
        self.home.remove()

    def _outcome_failed(self):
        outcome = getattr(self, "_outcome", None)
        errors = getattr(getattr(outcome, "result", None), "errors", []) + \
            getattr(getattr(outcome, "result", None), "failures", [])
        return any(test is self for test, _ in errors)

    def panel_strip(self):
        return 0, SCREEN_HEIGHT - PANEL_SIZE, SCREEN_WIDTH, PANEL_SIZE

    def find_icon(self):
        """The icon's box on screen, once the panel shows it: (x, y, w, h)."""
        x, y, w, h = self.panel_strip()

        def shown():
            raw = desktop.screenshot_region(x, y, w, h)
            background = desktop.median_colour(desktop.pixels(raw))
            box = desktop.icon_box(raw, w, h, background)
            return box and box[2] >= 8 and box[3] >= 8 and box

        bx, by, bw, bh = wait_for(shown, 15, interval=0.2, what="the tray icon in the panel")
        return x + bx, y + by, bw, bh

    def wait_for_rooms_in_layout(self):
        """Robust, not timed: the menu the panel holds lists the rooms."""
        def listed():
            try:
                speakers = self.tray.find("Speakers", menu=self.tray.entries())
            except AssertionError:
                return False
            return MICHAEL in [c["label"] for c in speakers["children"]]
        wait_for(listed, 20, interval=0.1, what="the layout to list the rooms (LayoutUpdated after discovery)")

    def open_menu_height(self, icon, name):
        before = desktop.viewable_popups()
        desktop.click(icon[0] + icon[2] // 2, icon[1] + icon[3] // 2, 3)
        window, geometry = desktop.wait_for_stable_popup(before)
        desktop.save_screenshot(os.path.join(SCREENSHOTS, f"xfce-{VARIANT}-{name}.png"))
        desktop.key("Escape")
        wait_for(lambda: window not in desktop.viewable_popups(), 10, what="the menu to close")
        return geometry

    def test_icon_contrast_complete_first_menu_click_and_wheel(self):
        tray, sim = self.tray, self.sim
        self.wait_for_rooms_in_layout()
        self.assertEqual(tray.prop("IconName"), "trellin-speaker-symbolic")

        # 1. The icon stands out from the light panel. Measured until it does
        #    (at most 10 s): the panel may still be drawing the icon that
        #    discovery just changed.
        px, py, pw, ph = self.panel_strip()
        last = []

        def stands_out():
            icon = self.find_icon()
            measured = desktop.icon_contrast(desktop.screenshot_region(px, py, pw, ph), pw, ph,
                                             desktop.screenshot_region(*icon))
            last[:] = [(icon, *measured)]
            return measured[0] >= 3.0
        try:
            wait_for(stands_out, 10, interval=0.5, what="the icon to stand out")
        except AssertionError:
            pass  # the assertions below report the last measurement
        icon, ratio, background, colour = last[0]
        desktop.save_screenshot(os.path.join(SCREENSHOTS, f"xfce-{VARIANT}-panel.png"))
        print(f"xfce {VARIANT}: icon {colour} on panel {background}: contrast {ratio:.2f}:1, box {icon}",
              file=sys.stderr)
        self.assertEqual(desktop.relative_luminance(background) < 0.5, DARK, f"the panel has the {VARIANT} theme")
        self.assertGreaterEqual(ratio, 3.0)

        # 2. The first right-click menu is as tall as the second.
        first = self.open_menu_height(icon, "first-menu")
        second = self.open_menu_height(icon, "second-menu")
        print(f"xfce {VARIANT}: first menu {first}, second {second}", file=sys.stderr)
        self.assertEqual(first[3], second[3], "the first menu is complete")
        self.assertGreater(first[3], 150, "the menu holds the whole layout, not three entries")

        # 3. A left click and three wheel notches reach the speaker.
        ip = sim.player(MICHAEL)["ip"]
        tray.open_menu()
        tray.click("Speakers", MICHAEL)
        wait_for(lambda: tray.prop("IconName") == "trellin-play-symbolic", 15, what="the Play icon")
        start = int(sim.player(MICHAEL)["volume"])
        sim.clear_requests()
        desktop.click(icon[0] + icon[2] // 2, icon[1] + icon[3] // 2, 1)
        wait_for(lambda: [r for r in sim.requests("Play") if r["player_ip"] == ip], 10, what="Play at the speaker")
        for _ in range(3):
            desktop.click(icon[0] + icon[2] // 2, icon[1] + icon[3] // 2, 4)  # wheel up
        wait_for(lambda: int(sim.player(MICHAEL)["volume"]) == start + 3, 10,
                 what=f"the speaker's volume to reach {start + 3}")
        for line in tray.log().splitlines():
            if "Scroll(" in line:
                print(f"xfce {VARIANT}:", line.split("] ", 3)[-1], file=sys.stderr)
        sent = [int(dict(r["arguments"])["DesiredVolume"]) for r in sim.requests("SetVolume")]
        self.assertEqual(sent[-1], start + 3, sent)

        # 4. What plays heads the menu, as a line the user cannot click, and
        #    the tooltip says it under the room's name.
        wait_for(lambda: tray.entries()["children"][0]["label"] not in ("Play", "Pause"), 10,
                 what="the now-playing line")
        line = tray.entries()["children"][0]
        self.assertFalse(line["props"].get("enabled", True), line)
        tooltip = tray.prop("ToolTip")
        self.assertEqual((tooltip[2], tooltip[3]), (MICHAEL, line["label"]))
        self.open_menu_height(icon, "playing-menu")

        #    Another app plays to the speaker over AirPlay, then an HLS station
        #    plays a song: the line names each.
        uuid = sim.player(MICHAEL)["uuid"]
        first_line = lambda: tray.entries()["children"][0]["label"]  # noqa: E731
        sim.post("/source", {"player": MICHAEL, "uri": f"x-sonos-vli:{uuid}:1,airplay:b0287f3c1c55"})
        wait_for(lambda: first_line() == "AirPlay", 10, what="the AirPlay line")
        sim.post("/source", {"player": MICHAEL, "uri": "hls-radio://http://radio.example/hls/bbc_radio_two.m3u8",
                             "metadata": '<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" '
                                         'xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/"><item id="-1">'
                                         '<dc:title>BBC Radio 2</dc:title></item></DIDL-Lite>'})
        sim.post("/stream-content", {"player": MICHAEL, "text": "BR P|TYPE=SNG|TITLE 7.15.17 LA|ARTIST Eagles|ALBUM "})
        wait_for(lambda: first_line() == "BBC Radio 2 \u2014 7.15.17 LA \u2014 Eagles", 10, what="the station's song")
        self.assertEqual(tray.prop("ToolTip")[3], first_line())
        self.open_menu_height(icon, "station-menu")

        # 5. Garage joins Michael's Room from Group Rooms: the speakers play
        #    together under Michael's Room, which the menu shows.
        michael = sim.player(MICHAEL)["uuid"]
        tray.open_menu()
        tray.click("Group Rooms", "Garage")
        wait_for(lambda: sim.player("Garage")["coordinator"] == michael, 10, what="Garage to join Michael's Room")
        wait_for(lambda: tray.find("Group Rooms", "Garage", menu=tray.open_menu())["props"].get("toggle-state") == 1,
                 10, what="Garage checked in Group Rooms")
        self.assertIn([michael, sim.player("Garage")["uuid"]], sim.get("/state")["groups"])
        self.open_menu_height(icon, "grouped-menu")

        # 6. Garage's own volume, from its submenu in Volume: Garage plays at
        #    75 %, Michael's Room as it was, and the menu says so.
        def garage():
            volume = next(c for c in tray.open_menu()["children"] if c["label"].startswith("Volume"))
            room = next((c for c in volume["children"] if c["label"].startswith("Garage (")), None)
            return room and (volume["label"], room["label"])
        volume_label, garage_label = wait_for(garage, 10, what="Garage's submenu in Volume, its volume read")
        michael_volume = int(sim.player(MICHAEL)["volume"])
        tray.click(volume_label, garage_label, "75%", menu=tray.open_menu())
        wait_for(lambda: int(sim.player("Garage")["volume"]) == 75, 10, what="Garage's volume to reach 75")
        wait_for(lambda: garage() and garage()[1] == "Garage (75%)", 10, what="the menu to show Garage at 75 %")
        self.assertEqual(int(sim.player(MICHAEL)["volume"]), michael_volume)
        self.open_menu_height(icon, "room-volume-menu")

        # 7. The menu is open when Michael's Room's volume is changed in
        #    another app: the open menu shows the group's new volume in place
        #    and stays open.
        def volume_label():
            return next(c["label"] for c in tray.entries()["children"] if c["label"].startswith("Volume"))
        shown = volume_label()
        before = desktop.viewable_popups()
        desktop.click(icon[0] + icon[2] // 2, icon[1] + icon[3] // 2, 3)
        window, _ = desktop.wait_for_stable_popup(before)
        sim.post("/volume", {"player": MICHAEL, "volume": 5 if michael_volume > 50 else 95})
        changed = wait_for(lambda: volume_label() != shown and volume_label(), 10,
                           what="the group's volume to change in the menu")
        time.sleep(0.5)  # the host redraws the open menu
        desktop.save_screenshot(os.path.join(SCREENSHOTS, f"xfce-{VARIANT}-open-menu-changed.png"))
        print(f"xfce {VARIANT}: open menu went from {shown} to {changed}", file=sys.stderr)
        self.assertIn(window, desktop.viewable_popups(), "the open menu stayed open")
        desktop.key("Escape")
        wait_for(lambda: window not in desktop.viewable_popups(), 10, what="the menu to close")


if __name__ == "__main__":
    unittest.main(verbosity=2)
