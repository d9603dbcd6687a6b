"""End-to-end tests of the Linux desktop shell against the simulated household.
Each class runs as its own CTest entry (see tests/shell.cmake and run.sh)."""
import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import GLib, Home, Notifications, Sim, Tray, Watcher, wait_for  # noqa: E402

MICHAEL = "Michael's Room"
MICHAEL_ID = "speaker:RINCON_000E58A0D00A01400"
# A station's own metadata, as a favorite or the app that started it gives it.
STATION_DIDL = ('<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" '
                'xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" '
                'xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/"><item id="-1" parentID="-1" restricted="true">'
                '<dc:title>%s</dc:title><upnp:class>object.item.audioItem.audioBroadcast</upnp:class>'
                '</item></DIDL-Lite>')


class TrayTest(unittest.TestCase):
    """The status item, its menu and its clicks, as a panel sees them."""

    def setUp(self):
        self.sim = Sim()
        self.watcher = Watcher()
        self.home = Home()
        self.tray = Tray(self.home)
        self.tray.wait_registered()

    def tearDown(self):
        self.tray.stop()
        self.watcher.stop()
        self.sim.stop()
        self.home.remove()

    def discovered(self):
        wait_for(lambda: self.tray.icon() == "speaker", 15, what="the speaker image after discovery")

    def choose(self, *path):
        self.tray.open_menu()
        self.tray.click(*path)

    def wait_request(self, action, ip=None, timeout=10):
        return wait_for(lambda: [r for r in self.sim.requests(action) if ip is None or r["player_ip"] == ip],
                        timeout, what=f"{action} at {ip or 'any player'}")

    def test_item_properties_icon_and_first_menu(self):
        tray = self.tray
        self.assertEqual(tray.prop("Id"), "Trellin")
        self.assertEqual(tray.prop("Title"), "Trellin")
        self.assertEqual(tray.prop("Category"), "Hardware")
        self.assertEqual(tray.prop("Status"), "Active")
        self.assertFalse(tray.prop("ItemIsMenu"))
        self.assertEqual(tray.prop("Menu"), "/MenuBar")
        self.assertIn(tray.icon(), ("no_connection", "speaker"))
        self.discovered()
        theme = tray.prop("IconThemePath")
        self.assertEqual(theme, os.path.join(os.path.realpath(harness.BUILD), "share", "icons"))
        self.assertTrue(os.path.isfile(os.path.join(theme, "hicolor", "scalable", "status",
                                                    tray.prop("IconName") + ".svg")))
        width, height, opaque = tray.pixmap_colours()
        self.assertEqual((width, height), (44, 44))
        self.assertIn(harness.PIXMAP_GLYPH, opaque, "the fallback's glyph is dark")
        self.assertIn(harness.PIXMAP_OUTLINE, opaque, "inside a light outline")
        self.assertEqual(tray.prop("XAyatanaLabel"), "")
        self.assertEqual(tray.prop("ToolTip")[2], "Trellin")

        menu = tray.open_menu()
        labels = [c["label"] for c in menu["children"]]
        self.assertEqual(labels[0], "Play")
        self.assertFalse(menu["children"][0]["props"]["enabled"], "no target: Play is disabled")
        select = tray.find("Select a speaker", menu=menu)
        self.assertFalse(select["props"]["enabled"])
        for label in ("Groups", "Speakers", "Favorites", "Settings", "About Trellin", "Quit"):
            self.assertIn(label, labels)
        volume = labels.index("Volume")
        self.assertEqual(labels[volume:volume + 3], ["Volume", "Sleep Timer", "Play Mode"])
        for label in ("Sleep Timer", "Play Mode"):
            self.assertFalse(tray.find(label, menu=menu)["props"]["enabled"], f"no target: {label} is disabled")
        speakers = tray.find("Speakers", menu=menu)
        self.assertEqual(speakers["props"]["children-display"], "submenu")
        rooms = [c["label"] for c in speakers["children"]]
        self.assertIn(MICHAEL, rooms)
        self.assertIn("Kids & Guests", rooms)
        for entry in speakers["children"]:
            self.assertEqual(entry["props"]["toggle-type"], "radio")
            self.assertEqual(entry["props"]["toggle-state"], 0)
        separators = [c for c in menu["children"] if c["props"].get("type") == "separator"]
        self.assertGreaterEqual(len(separators), 3)

    def test_choose_speaker_play_scroll_and_favorite_label(self):
        tray, sim = self.tray, self.sim
        self.discovered()
        ip = sim.player(MICHAEL)["ip"]
        sim.post("/favorites", {"favorites": [
            {"id": "FV:2/40", "title": "Kid_Songs", "uri": "x-sonosapi-stream:s1?sid=254", "metadata": ""}]})
        self.choose("Speakers", MICHAEL)
        wait_for(lambda: (self.home.settings() or {}).get("default_target_id") == MICHAEL_ID,
                 what="the chosen speaker in the settings file")
        wait_for(lambda: tray.icon() == "play", what="the Play image for a paused speaker")

        menu = tray.open_menu()
        self.assertEqual(tray.find("Speakers", MICHAEL, menu=menu)["props"]["toggle-state"], 1)
        favorites = [c["label"] for c in tray.find("Favorites", menu=menu)["children"]]
        self.assertIn("Kid_Songs", favorites, "an underscore in a title shows as written")
        raw = tray.find("Favorites", "Kid_Songs", menu=menu)["props"]["label"]
        self.assertEqual(raw, "Kid__Songs")

        sim.clear_requests()
        tray.activate()
        self.wait_request("Play", ip)
        wait_for(lambda: tray.icon() == "pause", what="the Pause image while playing")

        # Each host's rule, picked by the calling process: Plasma (Qt) sends
        # +120 for one notch up, waybar two calls of -1, GTK hosts +1 for one
        # notch down; an unknown caller is read by its delta's size (+1 a GTK
        # notch down, +120 a Qt notch up).
        for host, calls, expected in (("plasmashell", [120], 21), ("waybar", [-1, -1], 22),
                                      ("python3", [1], 21), ("python3", [120], 22)):
            sim.clear_requests()
            connection = None
            for delta in calls:
                connection = tray.scroll_as(host, delta, "Vertical")
            self.assertEqual(self.volume_sent(ip), expected, f"one notch from {host} is one volume step")
            tray.close_as_host(connection)
        # A horizontal scroll does nothing. The fence is a notch up after it
        # (the Scroll call returns once the shell has taken it): that notch
        # alone reaches the speaker, with nothing added to it or sent before.
        sim.clear_requests()
        tray.scroll(120, "horizontal")
        connection = tray.scroll_as("plasmashell", 120, "Vertical")
        self.assertEqual(self.volume_sent(ip), 23)
        tray.close_as_host(connection)
        self.assertEqual(len(sim.requests("SetVolume")), 1)

        sim.clear_requests()
        self.choose("Favorites", "Kid_Songs")
        self.wait_request("SetAVTransportURI", ip)

    def volume_sent(self, ip):
        sent = self.wait_request("SetVolume", ip)
        return int(dict(sent[-1]["arguments"])["DesiredVolume"])

    def test_disabled_entries_do_nothing(self):
        tray, sim = self.tray, self.sim
        self.discovered()
        tray.open_menu()
        sim.clear_requests()
        tray.click("Play")
        tray.click("Select a speaker")
        tray.click("Volume", "Mute")
        # The fence: Refresh, clicked after them, reads the topology. By the
        # time it has, the clicks before it had their turn: none sent anything.
        tray.click("Settings", "Refresh")
        self.wait_request("GetZoneGroupState", timeout=15)
        self.assertEqual({r["action"] for r in sim.requests() if r["action"]}, {"GetZoneGroupState"})
        self.assertIsNone((self.home.settings() or {}).get("default_target_id"))

    def test_context_menu_gives_a_fresh_menu(self):
        tray = self.tray
        self.discovered()
        self.choose("Speakers", MICHAEL)
        wait_for(lambda: (self.home.settings() or {}).get("default_target_id") == MICHAEL_ID,
                 what="the chosen speaker")
        # A panel that calls ContextMenu and never AboutToShow.
        tray.context_menu()
        menu = tray.entries()
        self.assertEqual(tray.find("Speakers", MICHAEL, menu=menu)["props"]["toggle-state"], 1)
        # (Above Play: what the speaker plays, a line that is never enabled.)
        self.assertTrue(tray.find("Play", menu=menu)["props"].get("enabled", True), "Play is enabled with a target")

    def test_settings_toggle_and_launch_at_login(self):
        tray = self.tray
        self.discovered()
        self.choose("Settings", "Show Volume")
        wait_for(lambda: (self.home.settings() or {}).get("show_volume") is True, what="show_volume saved")
        autostart = self.home.path("config", "autostart", harness.APP_ID + ".desktop")
        self.choose("Settings", "Launch at Login")
        wait_for(lambda: os.path.exists(autostart), what="the autostart entry")
        with open(autostart) as f:
            entry = f.read()
        self.assertIn("Exec=" + os.path.realpath(os.path.join(harness.BUILD, "trellin")) + "\n", entry)
        self.assertIn("Type=Application\n", entry)
        self.choose("Settings", "Launch at Login")
        wait_for(lambda: not os.path.exists(autostart), what="the autostart entry removed")
        self.assertEqual(tray.find("Settings", "Show Volume", menu=tray.open_menu())["props"]["toggle-state"], 1)

    def test_launch_at_login_of_an_earlier_release_is_carried_over(self):
        # Earlier releases named the entry trellin.desktop: the next start
        # writes it under the application's identifier, for this program.
        self.tray.stop()
        former = self.home.path("config", "autostart", "trellin.desktop")
        os.makedirs(os.path.dirname(former), exist_ok=True)
        with open(former, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Trellin\nExec=/usr/local/bin/trellin\n"
                    "Icon=trellin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
        self.tray = Tray(self.home)
        self.tray.wait_registered()
        self.assertFalse(os.path.exists(former))
        with open(self.home.path("config", "autostart", harness.APP_ID + ".desktop")) as f:
            entry = f.read()
        self.assertIn("Exec=" + os.path.realpath(os.path.join(harness.BUILD, "trellin")) + "\n", entry)
        self.assertIn(f"Icon={harness.APP_ID}\n", entry)

    def test_media_keys_through_playerctl(self):
        tray, sim = self.tray, self.sim
        self.discovered()
        ip = sim.player(MICHAEL)["ip"]
        self.choose("Speakers", MICHAEL)
        wait_for(lambda: tray.icon() == "play", what="the chosen speaker")

        def playerctl(*args):
            return subprocess.run(["playerctl", "-p", "trellin", *args], capture_output=True, text=True,
                                  timeout=10).stdout.strip()

        # Michael's Room has a queue: its first track is what it plays.
        wait_for(lambda: playerctl("metadata", "title") == "Ex's & Oh's", what="the track's title")
        sim.clear_requests()
        playerctl("play-pause")
        self.wait_request("Play", ip)
        wait_for(lambda: playerctl("status") == "Playing", what="MPRIS status Playing")
        playerctl("play-pause")
        self.wait_request("Pause", ip)
        wait_for(lambda: playerctl("status") == "Paused", what="MPRIS status Paused")
        playerctl("next")
        self.wait_request("Next", ip)
        playerctl("previous")
        self.wait_request("Previous", ip)
        props = harness.call("org.mpris.MediaPlayer2.trellin", "/org/mpris/MediaPlayer2",
                             "org.freedesktop.DBus.Properties", "GetAll",
                             GLib.Variant("(s)", ("org.mpris.MediaPlayer2.Player",)))[0]
        self.assertEqual((props["Rate"], props["MinimumRate"], props["MaximumRate"]), (1.0, 1.0, 1.0))
        self.assertFalse(props["CanSeek"])
        self.assertTrue(all(props[k] for k in ("CanControl", "CanPlay", "CanPause", "CanGoNext", "CanGoPrevious")))

    def test_shuffle_and_loop_through_playerctl(self):
        tray, sim = self.tray, self.sim
        self.discovered()
        self.choose("Speakers", MICHAEL)
        wait_for(lambda: tray.icon() == "play", what="the chosen speaker")

        def playerctl(*args):
            return subprocess.run(["playerctl", "-p", "trellin", *args], capture_output=True, text=True,
                                  timeout=10).stdout.strip()

        def mode():
            return sim.player(MICHAEL)["play_mode"]

        # Michael's Room plays its queue: the modes are there to change.
        wait_for(lambda: playerctl("shuffle") == "Off", what="MPRIS Shuffle")
        self.assertEqual(playerctl("loop"), "None")
        playerctl("shuffle", "On")
        wait_for(lambda: mode() == "SHUFFLE_NOREPEAT", what="shuffle at the speaker")
        wait_for(lambda: playerctl("shuffle") == "On", what="Shuffle read back")
        playerctl("loop", "Track")
        wait_for(lambda: mode() == "SHUFFLE_REPEAT_ONE", what="repeat one at the speaker")
        wait_for(lambda: playerctl("loop") == "Track", what="LoopStatus read back")
        playerctl("loop", "Playlist")
        wait_for(lambda: mode() == "SHUFFLE", what="shuffle and repeat at the speaker")
        checked = lambda: [c["label"] for c in tray.find("Play Mode")["children"]  # noqa: E731
                           if c["props"].get("toggle-state") == 1]
        wait_for(lambda: checked() == ["Shuffle", "Repeat"], what="the menu's play modes")
        # Nonsense is refused and changes nothing.
        with self.assertRaises(GLib.Error) as refused:
            harness.call("org.mpris.MediaPlayer2.trellin", "/org/mpris/MediaPlayer2",
                         "org.freedesktop.DBus.Properties", "Set",
                         GLib.Variant("(ssv)", ("org.mpris.MediaPlayer2.Player", "LoopStatus",
                                                GLib.Variant("s", "Sideways"))))
        self.assertIn("InvalidArgs", refused.exception.message)
        # Another app changes the mode: the properties follow its event.
        sim.post("/play-mode", {"player": MICHAEL, "mode": "REPEAT_ONE"})
        wait_for(lambda: (playerctl("shuffle"), playerctl("loop")) == ("Off", "Track"), what="the mode set elsewhere")
        self.assertEqual(mode(), "REPEAT_ONE")

    def test_now_playing_follows_changes_from_another_app(self):
        tray, sim = self.tray, self.sim
        self.discovered()
        self.choose("Speakers", MICHAEL)
        wait_for(lambda: tray.icon() == "play", what="the chosen speaker")

        def playerctl(*args):
            return subprocess.run(["playerctl", "-p", "trellin", *args], capture_output=True, text=True,
                                  timeout=10).stdout.strip()

        wait_for(lambda: playerctl("metadata", "title") == "Ex's & Oh's", what="the first track")
        self.assertEqual(playerctl("metadata", "artist"), "Elle King")
        self.assertEqual(playerctl("metadata", "album"), "Love Stuff")
        self.assertEqual(playerctl("metadata", "mpris:length"), "202000000")
        # From another app: the next track, then play and pause. No poll is
        # needed (events); the poll loop's 5 s would do it too, only later.
        sim.post("/next-track", {"player": MICHAEL})
        wait_for(lambda: playerctl("metadata", "title") == "Turn Down for What", what="the next track")
        self.assertEqual(playerctl("metadata", "artist"), "DJ Snake & Lil Jon")
        sim.post("/transport", {"player": MICHAEL, "state": "PLAYING"})
        wait_for(lambda: playerctl("status") == "Playing", what="MPRIS status Playing")
        wait_for(lambda: tray.icon() == "pause", what="the pause image")
        sim.post("/transport", {"player": MICHAEL, "state": "PAUSED_PLAYBACK"})
        wait_for(lambda: playerctl("status") == "Paused", what="MPRIS status Paused")
        props = harness.call("org.mpris.MediaPlayer2.trellin", "/org/mpris/MediaPlayer2",
                             "org.freedesktop.DBus.Properties", "GetAll",
                             GLib.Variant("(s)", ("org.mpris.MediaPlayer2.Player",)))[0]
        self.assertTrue(props["CanGoNext"] and props["CanGoPrevious"])
        self.assertTrue(str(props["Metadata"]["mpris:trackid"]).startswith("/com/vexlo/trellin/track/"))
        # The tooltip: what plays, under the target's name.
        tooltip = tray.prop("ToolTip")
        self.assertEqual((tooltip[2], tooltip[3]), (MICHAEL, "Turn Down for What \u2014 DJ Snake & Lil Jon"))
        # Other sources another app starts, each as its line and its Now Playing names.
        uuid = sim.player(MICHAEL)["uuid"]
        line = lambda: tray.entries()["children"][0]["label"]  # noqa: E731
        sim.post("/source", {"player": MICHAEL, "uri": f"x-sonos-vli:{uuid}:1,airplay:b0287f3c1c55"})
        wait_for(lambda: line() == "AirPlay", what="the AirPlay line")
        wait_for(lambda: playerctl("metadata", "title") == "AirPlay", what="AirPlay as the title")
        sim.post("/source", {"player": MICHAEL, "uri": "hls-radio://http://radio.example/hls/bbc_radio_two.m3u8",
                             "metadata": STATION_DIDL % "BBC Radio 2"})
        sim.post("/stream-content", {"player": MICHAEL, "text": "BR P|TYPE=SNG|TITLE 7.15.17 LA|ARTIST Eagles|ALBUM "})
        wait_for(lambda: line() == "BBC Radio 2 \u2014 7.15.17 LA \u2014 Eagles", what="the station's song")
        self.assertEqual((playerctl("metadata", "title"), playerctl("metadata", "artist"),
                          playerctl("metadata", "album")), ("7.15.17 LA", "Eagles", "BBC Radio 2"))
        sim.post("/source", {"player": MICHAEL, "uri": f"x-rincon-stream:{uuid}"})
        wait_for(lambda: line() == f"Line-In \u2014 {MICHAEL}", what="the line-in line")
        # Every event was taken by the tray's listener.
        sent = sim.get("/notifications")
        self.assertTrue(sent)
        self.assertTrue(all(n["status"] == 200 for n in sent), sent)

    def test_every_method_answers_at_once_while_the_speaker_is_silent(self):
        tray, sim = self.tray, self.sim
        self.discovered()
        self.choose("Speakers", MICHAEL)
        wait_for(lambda: tray.icon() == "play", what="the chosen speaker")
        sim.post("/silent", {"player": MICHAEL, "silent": True})

        def click_refresh():
            # GetLayout does not rebuild: the id holds for the Event that follows.
            refresh = tray.find("Settings", "Refresh")
            start = time.monotonic()
            tray.menu_call("Event", GLib.Variant("(isvu)", (refresh["id"], "clicked", GLib.Variant("i", 0), 0)))
            return time.monotonic() - start

        calls = {
            "Activate": tray.activate,
            "Scroll": lambda: tray.scroll(-120),
            "AboutToShow": tray.about_to_show,
            "GetLayout": tray.layout,
            "ContextMenu": tray.context_menu,
            "IconPixmap": lambda: tray.prop("IconPixmap"),
            "PlayPause": lambda: harness.call("org.mpris.MediaPlayer2.trellin", "/org/mpris/MediaPlayer2",
                                              "org.mpris.MediaPlayer2.Player", "PlayPause", None),
        }
        for _ in range(2):
            for name, method in calls.items():
                start = time.monotonic()
                method()
                self.assertLess(time.monotonic() - start, 0.5, name)
            self.assertLess(click_refresh(), 0.5, "Event")

    def test_quit_ends_with_status_zero_while_tasks_run(self):
        tray, sim = self.tray, self.sim
        self.discovered()
        self.choose("Speakers", MICHAEL)
        wait_for(lambda: tray.icon() == "play", what="the chosen speaker")
        sim.post("/silent", {"player": MICHAEL, "silent": True})
        tray.activate()  # a task now waits on a speaker that never answers
        self.wait_request("Play", sim.player(MICHAEL)["ip"])
        tray.open_menu()
        tray.click("Quit")
        self.assertEqual(tray.proc.wait(5), 0)
        wait_for(lambda: not harness.name_has_owner(tray.name), what="the item's name released")


class WatcherTest(unittest.TestCase):
    """Panels come and go: the item follows the watcher."""

    def setUp(self):
        self.sim = Sim()
        self.home = Home()
        self.notifications = Notifications(self.home)
        self.watcher = None

    def tearDown(self):
        self.tray.stop()
        if self.watcher:
            self.watcher.stop()
        self.notifications.stop()
        self.sim.stop()
        self.home.remove()

    def test_watcher_after_start_up_and_after_a_restart(self):
        self.tray = Tray(self.home)
        self.tray.wait_on_bus()
        wait_for(lambda: "no StatusNotifierWatcher" in self.tray.log(), 8, what="the no-watcher warning")
        self.assertEqual(self.tray.log().count("no StatusNotifierWatcher"), 1)
        self.assertIn("AppIndicator and KStatusNotifierItem Support", self.tray.log())
        self.assertIsNone(self.tray.proc.poll(), "the program keeps running without a tray")
        wait_for(lambda: self.notifications.notes(), 5, what="the no-tray notification")
        note, = self.notifications.notes()
        self.assertEqual((note["app_name"], note["app_icon"], note["summary"]),
                         ("Trellin", harness.APP_ID, "Trellin is running"))
        self.assertEqual(note["body"], "This desktop shows no tray icons. Media keys still work. On GNOME, turn on "
                                       "the AppIndicator and KStatusNotifierItem Support extension.")
        status = harness.get_property("org.mpris.MediaPlayer2.trellin", "/org/mpris/MediaPlayer2",
                                      "org.mpris.MediaPlayer2.Player", "PlaybackStatus")
        self.assertIn(status, ("Playing", "Paused", "Stopped"), "media keys still have their player")

        self.watcher = Watcher()
        self.tray.wait_registered(5)
        # A panel restart: a new watcher owner gets the item again.
        self.watcher.stop()
        self.watcher = Watcher()
        self.tray.wait_registered(5)
        self.assertEqual(self.tray.log().count("no StatusNotifierWatcher"), 1)
        self.assertEqual(len(self.notifications.notes()), 1, "once a run")

    def test_lxqt_panel_gets_the_light_glyphs_when_its_theme_is_dark(self):
        # Nothing from this machine's /etc/xdg: the home's folders only.
        self.tray = Tray(self.home, {"XDG_CONFIG_DIRS": self.home.path("etc-xdg")})
        self.tray.wait_on_bus()
        glyphs = lambda: self.tray.prop("IconName").rsplit("-", 1)[-1]  # noqa: E731
        self.assertEqual(glyphs(), "symbolic")
        panel = Tray.watcher_as("lxqt-panel")
        wait_for(lambda: glyphs() == "light", 5, what="the light glyphs (no theme: a black panel)")
        self.assertIsNotNone(self.tray.icon())
        Tray.close_as_host(panel)

        for path, text in ((("config", "lxqt", "lxqt.conf"), "[General]\ntheme=Clearlooks\n"),
                           (("data", "lxqt", "themes", "Clearlooks", "lxqt-panel.qss"),
                            "LXQtPanel #BackgroundWidget {\n    background-color: #edeceb;\n}\n")):
            os.makedirs(self.home.path(*path[:-1]), exist_ok=True)
            with open(self.home.path(*path), "w") as f:
                f.write(text)
        panel = Tray.watcher_as("lxqt-panel")
        wait_for(lambda: glyphs() == "symbolic", 5, what="the symbolic glyphs on a light panel")
        Tray.close_as_host(panel)
        # Any other panel recolours the symbolic icon itself.
        self.watcher = Watcher()
        self.tray.wait_registered(5)
        self.assertEqual(glyphs(), "symbolic")


class StartupTest(unittest.TestCase):
    """A shell that cannot start: one line on standard error, status 101."""

    def run_tray(self, env):
        home = Home()
        try:
            full = dict(home.env)
            full.update(env)
            for key in [k for k, v in full.items() if v is None]:
                del full[key]
            done = subprocess.run([os.path.join(harness.BUILD, "trellin")], env=full, capture_output=True,
                                  text=True, timeout=20)
            return done.returncode, done.stderr
        finally:
            home.remove()

    def test_no_display(self):
        status, stderr = self.run_tray({"DISPLAY": None, "WAYLAND_DISPLAY": None})
        self.assertEqual(status, 101)
        self.assertEqual(stderr, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n")

    def test_no_session_bus(self):
        status, stderr = self.run_tray({"DISPLAY": os.environ.get("DISPLAY", ":99"),
                                        "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"})
        self.assertEqual(status, 101)
        self.assertEqual(len(stderr.splitlines()), 1, stderr)
        self.assertTrue(stderr.startswith("no session bus: "), stderr)


def project_version():
    with open(os.path.join(harness.SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(trellin VERSION ([0-9.]+)", f.read()).group(1)


class CommandLineTest(unittest.TestCase):
    """--version, --help and an unknown option: answered before anything else
    starts, so they need no display or bus and never reach a running copy."""

    REFUSAL = "trellin: unknown option '--bogus'; 'trellin --help' lists the options\n"

    def setUp(self):
        self.home = Home()

    def tearDown(self):
        self.home.remove()

    def trellin(self, args, env):
        return subprocess.run([os.path.join(harness.BUILD, "trellin")] + args, env=env, capture_output=True,
                              text=True, timeout=20)

    def check_options(self, env):
        version = self.trellin(["--version"], env)
        self.assertEqual((version.returncode, version.stderr), (0, ""), version.stderr)
        self.assertRegex(version.stdout, r"^Trellin " + re.escape(project_version()) +
                         r" \(commit [A-Za-z0-9._+/-]+\)\n$")

        shown = self.trellin(["--help"], env)
        self.assertEqual((shown.returncode, shown.stderr), (0, ""), shown.stderr)
        self.assertTrue(shown.stdout.startswith("Usage: trellin [--help | --version]\n"), shown.stdout)
        for needle in ("--version", "TRELLIN_LOG ", "TRELLIN_LOG_STYLE", "$XDG_CONFIG_HOME/trellin",
                       "$XDG_CACHE_HOME/trellin", "here: " + self.home.path("config", "trellin") + "\n"):
            self.assertIn(needle, shown.stdout)

        bogus = self.trellin(["--bogus"], env)
        self.assertEqual((bogus.returncode, bogus.stdout, bogus.stderr), (2, "", self.REFUSAL))

    def test_without_a_display_or_a_session_bus(self):
        env = dict(self.home.env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.check_options(env)

    def test_while_a_copy_runs(self):
        # No household and no panel: the copy only has to hold its name.
        tray = Tray(self.home)
        try:
            wait_for(lambda: harness.name_owner_pid(harness.TRAY_NAME) == tray.proc.pid, what="the copy's name")
            self.check_options(self.home.env)
            self.assertIsNone(tray.proc.poll(), "the copy keeps running")
            self.assertNotIn("asked this one to show itself", tray.log())

            # The same environment without options does reach the copy.
            plain = self.trellin([], self.home.env)
            self.assertEqual(plain.returncode, 0, plain.stderr)
            self.assertIn("Trellin is already running", plain.stderr)
            wait_for(lambda: "asked this one to show itself" in tray.log(), what="the copy to hear the plain start")
            self.assertEqual(tray.stop(), 0)
        finally:
            tray.stop()


# A web view's first start on a busy machine can take well over 20 s.
ABOUT_LOAD_LIMIT = 90


class AboutTest(unittest.TestCase):
    """The About window in the running WebKit."""

    def setUp(self):
        self.home = Home()
        self.probe = self.home.path("about-probe.json")

    def tearDown(self):
        self.home.remove()

    def page(self):
        try:
            with open(self.probe) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Trellin$"],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def geometry(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                             text=True, check=True).stdout
        values = dict(line.split("=") for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click_in(self, window, point):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(int(point["x"])), str(int(point["y"])),
                        "click", "1"], check=True)

    def test_shown_at_start_ok_hides_and_about_shows_again(self):
        sim, watcher = Sim(), Watcher()
        tray = Tray(self.home, {"TRELLIN_ABOUT_PROBE": self.probe})
        try:
            tray.wait_registered()
            wait_for(lambda: harness.name_has_owner(harness.ABOUT_NAME), ABOUT_LOAD_LIMIT, what="the About window")
            page = wait_for(lambda: (p := self.page()) and p["version"] and p, ABOUT_LOAD_LIMIT, what="the page's version line")
            self.assertEqual(page["version"], "v1.1.3")
            self.assertEqual(page["title"], "Trellin")
            self.assertIsNone(page["link"], "no web site configured: no link")
            window = wait_for(self.window, what="the window on screen")
            x, y, width, height = self.geometry(window)
            self.assertEqual((width, height), (340, 560))
            # Desktops match the window to the installed com.vexlo.trellin.desktop
            # by its class (and on Wayland by its app id, the same name).
            wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True).stdout
            self.assertEqual(wm_class.strip(), 'WM_CLASS(STRING) = "com.vexlo.trellin", "Com.vexlo.trellin"')
            with open(os.path.join(harness.SOURCE, "assets", harness.APP_ID + ".desktop")) as f:
                self.assertIn(f"StartupWMClass={harness.APP_ID}\n", f.read())

            pixels = harness.screenshot(x, y, width, height)
            corner = pixels[(5 * width + 5) * 3:(5 * width + 5) * 3 + 3]
            self.assertEqual(corner, bytes([0x14, 0x14, 0x14]), "the page background")
            light = sum(1 for i in range(0, len(pixels), 3) if min(pixels[i:i + 3]) >= 0xC8)
            self.assertGreater(light, 200, "light text on the dark page")

            # About while shown: still one companion, presented again.
            wait_for(lambda: tray.icon() == "speaker", 15, what="discovery (the full menu)")
            tray.open_menu()
            tray.click("About Trellin")
            time.sleep(1.0)
            companions = harness.children_named(tray.proc.pid, "trellin-about")
            self.assertEqual(len(companions), 1)

            self.click_in(window, page["ok"])
            wait_for(lambda: not harness.name_has_owner(harness.ABOUT_NAME), 10, what="OK to end the companion")
            wait_for(lambda: not harness.alive(companions[0]), 10, what="the companion to exit")
            self.assertIsNone(tray.proc.poll(), "the tray keeps running")

            os.remove(self.probe)
            tray.open_menu()
            tray.click("About Trellin")
            wait_for(lambda: harness.name_has_owner(harness.ABOUT_NAME), ABOUT_LOAD_LIMIT, what="About to show it again")
            page = wait_for(lambda: (p := self.page()) and p["version"] and p, ABOUT_LOAD_LIMIT, what="the version line again")
            self.assertEqual(page["version"], "v1.1.3")
            companions = harness.children_named(tray.proc.pid, "trellin-about")
            self.assertEqual(len(companions), 1)

            # The close button hides the window too, which ends the companion.
            harness.close_window(wait_for(self.window, what="the window again"))
            wait_for(lambda: not harness.alive(companions[0]), 10, what="the close button to end the companion")
            self.assertIsNone(tray.proc.poll(), "the tray keeps running")

            tray.open_menu()
            tray.click("About Trellin")
            wait_for(lambda: harness.children_named(tray.proc.pid, "trellin-about"), 10, what="About once more")
            companions = harness.children_named(tray.proc.pid, "trellin-about")
            self.assertEqual(tray.stop(), 0)
            wait_for(lambda: not harness.alive(companions[0]), 10, what="Quit to end the companion")
        finally:
            tray.stop()
            watcher.stop()
            sim.stop()

    def test_a_second_start_shows_the_running_copys_about_window_and_ends(self):
        sim, watcher = Sim(), Watcher()
        tray = Tray(self.home, {"TRELLIN_ABOUT_PROBE": self.probe})
        try:
            tray.wait_registered()
            wait_for(lambda: harness.name_owner_pid(harness.TRAY_NAME) == tray.proc.pid, what="the tray's name")
            page = wait_for(lambda: (p := self.page()) and p["version"] and p, ABOUT_LOAD_LIMIT, what="the About page")
            window = wait_for(self.window, what="the window on screen")
            self.click_in(window, page["ok"])
            wait_for(lambda: not harness.name_has_owner(harness.ABOUT_NAME), 10, what="OK to end the companion")

            second = subprocess.run([os.path.join(harness.BUILD, "trellin")], env=self.home.env,
                                    capture_output=True, text=True, timeout=20)
            self.assertEqual(second.returncode, 0, second.stderr)
            self.assertEqual(len(second.stderr.splitlines()), 1, second.stderr)
            self.assertIn("Trellin is already running; asked it to show its About window", second.stderr)

            wait_for(lambda: harness.name_has_owner(harness.ABOUT_NAME), ABOUT_LOAD_LIMIT, what="the first copy's About window")
            self.assertEqual(len(harness.children_named(tray.proc.pid, "trellin-about")), 1)
            self.assertEqual(harness.name_owner_pid(harness.TRAY_NAME), tray.proc.pid)
            items = [item for item in harness.registered_items() if "StatusNotifierItem" in item]
            self.assertEqual(len(items), 1, items)
            self.assertIn("asked this one to show itself", tray.log())
            self.assertEqual(tray.stop(), 0)
        finally:
            tray.stop()
            watcher.stop()
            sim.stop()

    def test_a_link_opens_in_the_browser_and_not_in_the_view(self):
        # A browser that records what it is asked to open.
        opened = self.home.path("opened.txt")
        applications = self.home.path("data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                    f"Exec=/bin/sh -c 'echo \"$1\" >> {opened}' recorder %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(self.home.path("config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=recorder.desktop\n"
                    "x-scheme-handler/http=recorder.desktop\n")
        env = dict(self.home.env, TRELLIN_ABOUT_PROBE=self.probe)
        about = subprocess.Popen([os.path.join(harness.BUILD, "tests", "trellin-about-linktest")], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            page = wait_for(lambda: (p := self.page()) and p["version"] and p["link"] and p, ABOUT_LOAD_LIMIT,
                            what="the page with its link")
            window = wait_for(self.window, what="the window on screen")
            self.click_in(window, page["link"])
            wait_for(lambda: os.path.exists(opened), 10, what="the browser to be asked")
            with open(opened) as f:
                self.assertEqual(f.read().strip(), "https://trellin.example.org/")
            time.sleep(0.5)
            self.assertEqual(self.page()["href"], "about:blank", "the view stays on its page")
            self.assertIsNone(about.poll())
        finally:
            about.terminate()
            about.wait(10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
