"""End-to-end tests of finding the household in real-looking networks: the real
tray on a "laptop" namespace, trellin-sim on a "house" namespace. Each test
asserts only the outcome, with a generous deadline, and ends as soon as the
outcome shows. Run by tests/shell/e2e/homes_run.sh, which builds the namespaces."""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Home, Tray, Watcher, wait_for  # noqa: E402

LAPTOP = os.environ["HOMES_LAPTOP"]
HOUSE = os.environ["HOMES_HOUSE"]
VPN = os.environ["HOMES_VPN"]
CONTROL = "198.18.0.2:14000"
DEADLINE = 90.0
LIVING, MICHAEL = "RINCON_000E58A0L1VING1400", "RINCON_000E58A0M1CHAEL400"


def ip(*args, ns=None):
    command = ["ip"] + (["-n", ns] if ns else []) + list(args)
    subprocess.run(command, check=True)


def figure(name, seconds):
    """A measured figure, for docs/benchmarks.md."""
    shown = f"{seconds * 1000:.0f} ms" if seconds < 1 else f"{seconds:.1f} s"
    print(f"FIGURE {name}: {shown}", file=sys.stderr, flush=True)


class HouseSim:
    """trellin-sim in the house namespace, its players on 198.18.0.x."""

    def __init__(self, players, ssdp_after=0, household="Sonos_H0me5H0useho1dE2E000000001", control=CONTROL,
                 ns=HOUSE, dev="home0"):
        self.control = control
        self.addresses = [p["ip"] for p in players]
        for address in self.addresses:
            ip("addr", "add", address + "/24", "dev", dev, ns=ns)
        self.file = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False)
        json.dump({"household_id": household, "players": players}, self.file)
        self.file.close()
        self.log = tempfile.NamedTemporaryFile("w+", suffix=".log", delete=False)
        command = ["ip", "netns", "exec", ns, os.path.join(harness.BUILD, "trellin-sim"),
                   "--household", self.file.name, "--control", control]
        if ssdp_after:
            command += ["--ssdp-after", str(ssdp_after)]
        self.proc = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(lambda: "trellin-sim: ready" in self.output(), 20, what="trellin-sim")

    def output(self):
        with open(self.log.name) as f:
            return f.read()

    def post(self, path, body):
        request = urllib.request.Request(f"http://{self.control}{path}", data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=5) as reply:
            return reply.read()

    def requests(self, action):
        with urllib.request.urlopen(f"http://{self.control}/requests", timeout=5) as reply:
            return [r for r in json.loads(reply.read()) if r.get("action") == action]

    def move(self, player, address):
        ip("addr", "replace", address + "/24", "dev", "home0", ns=HOUSE)
        self.post("/move", {"player": player, "ip": address, "announce": True})

    def readdress(self, player, old, new):
        """The player takes a new address and gives up its old one, silently,
        told from inside the house: the laptop may be cut off meanwhile."""
        ip("addr", "add", new + "/24", "dev", "home0", ns=HOUSE)
        script = ("import sys, urllib.request\n"
                  "request = urllib.request.Request(sys.argv[1], data=sys.argv[2].encode(), method='POST',\n"
                  "                                 headers={'Content-Type': 'application/json'})\n"
                  "urllib.request.urlopen(request, timeout=5).read()\n")
        subprocess.run(["ip", "netns", "exec", HOUSE, sys.executable, "-c", script, f"http://{self.control}/move",
                        json.dumps({"player": player, "ip": new, "announce": False})], check=True)
        ip("addr", "del", old + "/24", "dev", "home0", ns=HOUSE)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        os.unlink(self.file.name)
        self.log.close()
        os.unlink(self.log.name)


def rooms(tray):
    """The Speakers submenu's rooms; none while the menu is not there (yet)."""
    try:
        return sorted(c["label"] for c in tray.find("Speakers", menu=tray.open_menu())["children"])
    except (AssertionError, harness.GLib.GError):
        return []


def checked_rooms(tray):
    """The rooms checked in the Speakers submenu; none while the menu is not there."""
    try:
        speakers = tray.find("Speakers", menu=tray.open_menu())["children"]
    except (AssertionError, harness.GLib.GError):
        return []
    return [c["label"] for c in speakers if c["props"].get("toggle-state") == 1]


# What ufw and firewalld's stricter zones do, in the laptop's namespace: what
# the laptop did not ask for is dropped (the search's unicast answers, the
# players' announcements and events); replies to its own connections pass.
FIREWALL = """table inet trellin_e2e {
  chain input {
    type filter hook input priority 0; policy drop;
    ct state established,related accept
    iif lo accept
  }
}
"""
FIREWALL_ADVICE = "A firewall on this computer blocks the speakers' answers"
FIREWALL_WARNING = "Speakers answer at port 1400 but not the search: a firewall on this computer may block them"


def close_firewall():
    subprocess.run(["nft", "-f", "-"], input=FIREWALL, text=True, check=True)


def open_firewall():
    subprocess.run(["nft", "delete", "table", "inet", "trellin_e2e"], stderr=subprocess.DEVNULL, check=False)


def first_entry(tray):
    """The menu's first entry as (label, enabled); none while the menu is not there."""
    try:
        entry = tray.open_menu()["children"][0]
    except (AssertionError, IndexError, harness.GLib.GError):
        return None
    return entry["label"], entry["props"].get("enabled", True)


class HomesTest(unittest.TestCase):
    def setUp(self):
        self.sim = None
        self.watcher = Watcher()
        self.home = Home()
        self.tray = None

    def tearDown(self):
        if self.tray:
            self.tray.stop()
            print("--- tray log (tail) ---\n" + self.tray.log()[-3000:], file=sys.stderr)
        self.watcher.stop()
        if self.sim:
            self.sim.stop()
        open_firewall()
        self.home.remove()

    def start_tray(self):
        self.tray = Tray(self.home)
        self.tray.wait_registered()


class LaptopTest(HomesTest):
    """The laptop's link is down at start and comes up at 5 s; the household
    answers from 10 s. No user action."""

    def test_rooms_appear_without_the_user(self):
        ip("link", "set", "home0", "down")
        self.sim = HouseSim([{"room": "Kitchen", "ip": "198.18.0.10"}, {"room": "Office", "ip": "198.18.0.11"}],
                            ssdp_after=10)
        started = time.monotonic()
        self.start_tray()
        time.sleep(max(0.0, 5 - (time.monotonic() - started)))
        ip("link", "set", "home0", "up")
        wait_for(lambda: rooms(self.tray) == ["Kitchen", "Office"], DEADLINE, 0.25, "the rooms in the menu")
        figure("laptop: rooms after the household answers", time.monotonic() - started - 10)
        self.assertNotIn("Init failed", self.tray.log())


class TwoInterfacesTest(HomesTest):
    """The multicast and default routes go through the empty "vpn" interface."""

    def test_rooms_found_in_the_first_search(self):
        ip("route", "add", "224.0.0.0/4", "dev", "vpn0")
        ip("route", "add", "default", "via", "198.18.1.2")
        self.sim = HouseSim([{"room": "Kitchen", "ip": "198.18.0.10"}, {"room": "Office", "ip": "198.18.0.11"}])
        started = time.monotonic()
        self.start_tray()
        wait_for(lambda: rooms(self.tray) == ["Kitchen", "Office"], DEADLINE, 0.25, "the rooms in the menu")
        figure("two interfaces: rooms after start", time.monotonic() - started)
        self.assertEqual(self.tray.log().count("Starting device discovery"), 1, "found by the first search")


class MovedSpeakerTest(HomesTest):
    """The active speaker gets a new address and announces it; another room takes
    its old address. Clicks reach the right room there."""

    def test_clicks_follow_the_announced_address(self):
        self.sim = HouseSim([{"room": "Living Room", "uuid": LIVING, "ip": "198.18.0.10"},
                             {"room": "Michael's Room", "uuid": MICHAEL, "ip": "198.18.0.11"}])
        os.makedirs(self.home.path("config", "trellin"))
        with open(self.home.path("config", "trellin", "config.json"), "w") as f:
            json.dump({"default_target_id": "speaker:" + MICHAEL}, f)
        self.start_tray()
        wait_for(lambda: self.tray.icon() == "play", DEADLINE, 0.25, "Michael's Room, active and stopped")

        self.sim.move("Michael's Room", "198.18.0.12")
        self.sim.move("Living Room", "198.18.0.11")
        moved = time.monotonic()
        time.sleep(5)  # the target: clicks reach the new address within 5 s of the announcement
        self.tray.activate()
        wait_for(lambda: self.sim.requests("Play"), DEADLINE, 0.25, "the Play request")
        plays = self.sim.requests("Play")
        self.assertEqual([r["player_ip"] for r in plays], ["198.18.0.12"], "Play reached Michael's Room only")
        figure("moved speaker: click answered after the announcement", time.monotonic() - moved)


class LinkLostTest(HomesTest):
    """The laptop's link is lost for 30 s (Wi-Fi gone, suspend) with a room
    chosen; meanwhile the room's player takes a new address and nobody hears
    of it. The choice is the user's: it stays through the outage, and within
    10 s of the link's return a left click reaches the player at its new
    address. No user action in between."""

    OUTAGE = 30.0
    BACK_WITHIN = 10.0

    def test_choice_survives_and_follows_the_new_address(self):
        self.sim = HouseSim([{"room": "Living Room", "uuid": LIVING, "ip": "198.18.0.10"},
                             {"room": "Michael's Room", "uuid": MICHAEL, "ip": "198.18.0.11"}])
        self.start_tray()
        wait_for(lambda: rooms(self.tray) == ["Living Room", "Michael's Room"], DEADLINE, 0.25, "the rooms in the menu")
        self.tray.click("Speakers", "Michael's Room")
        wait_for(lambda: self.tray.icon() == "play" and checked_rooms(self.tray) == ["Michael's Room"], DEADLINE,
                 0.25, "Michael's Room, chosen and stopped")

        ip("link", "set", "home0", "down", ns=LAPTOP)
        lost = time.monotonic()
        self.sim.readdress("Michael's Room", "198.18.0.11", "198.18.0.12")
        while time.monotonic() - lost < self.OUTAGE:
            self.assertEqual(checked_rooms(self.tray), ["Michael's Room"], "still chosen while the link is down")
            # Its last state, or No connection once its polls fail; never the look of no choice.
            self.assertIn(self.tray.icon(), ("play", "no_connection"))
            time.sleep(min(1.0, max(0.0, self.OUTAGE - (time.monotonic() - lost))))
        ip("link", "set", "home0", "up", ns=LAPTOP)
        back = time.monotonic()

        # Once the tray asks the player at its new address, the user clicks.
        wait_for(lambda: [r for r in self.sim.requests("GetTransportInfo") if r["player_ip"] == "198.18.0.12"],
                 self.BACK_WITHIN, 0.1, "the tray to reach Michael's Room at its new address")
        self.assertEqual(checked_rooms(self.tray), ["Michael's Room"], "still chosen after the link's return")
        self.tray.activate()

        def clicks():
            return self.sim.requests("Play") + self.sim.requests("Pause")

        wait_for(clicks, max(0.5, self.BACK_WITHIN - (time.monotonic() - back)), 0.1, "the click at the speaker")
        answered = time.monotonic() - back
        self.assertEqual([r["player_ip"] for r in clicks()], ["198.18.0.12"], "the click reached Michael's Room only")
        self.assertLessEqual(answered, self.BACK_WITHIN)
        self.assertEqual(self.home.settings()["default_target_id"], "speaker:" + MICHAEL)
        figure("link lost: click answered after the link's return", answered)


class WarmStartTest(HomesTest):
    """A second start shows the remembered rooms at once, before its search ends."""

    def test_remembered_rooms_at_once(self):
        self.sim = HouseSim([{"room": "Kitchen", "ip": "198.18.0.10"}, {"room": "Office", "ip": "198.18.0.11"}])
        self.start_tray()
        wait_for(lambda: rooms(self.tray) == ["Kitchen", "Office"], DEADLINE, 0.25, "the rooms in the menu")
        # The rooms show before the search ends; the cache is written when it ends.
        wait_for(lambda: "Found 2 devices" in self.tray.log(), DEADLINE, 0.25, "the end of the search")
        self.tray.stop()
        with open(self.home.path("cache", "trellin", "speakers.json")) as f:
            self.assertEqual(sorted(s["room"] for s in json.load(f)["speakers"]), ["Kitchen", "Office"])

        started = time.monotonic()
        self.tray = Tray(self.home)
        wait_for(lambda: harness.name_has_owner(self.tray.name), 10, 0.005, "the tray on the bus")
        wait_for(lambda: rooms(self.tray) == ["Kitchen", "Office"], DEADLINE, 0.005, "the remembered rooms")
        figure("warm start: remembered rooms after launch", time.monotonic() - started)
        self.assertNotIn("Found 2 devices", self.tray.log(), "shown before the search ended")


class FirewallTest(HomesTest):
    """A first start behind the firewall: the search goes unanswered, the look
    at port 1400 finds the players (at the start and the end of the /24), the
    menu says why, and a left click reaches the speaker."""

    def test_rooms_found_by_looking_at_port_1400(self):
        close_firewall()
        self.sim = HouseSim([{"room": "Living Room", "uuid": LIVING, "ip": "198.18.0.3"},
                             {"room": "Michael's Room", "uuid": MICHAEL, "ip": "198.18.0.254"}])
        started = time.monotonic()
        self.start_tray()
        wait_for(lambda: rooms(self.tray) == ["Living Room", "Michael's Room"], DEADLINE, 0.25, "the rooms in the menu")
        figure("firewall: rooms after start", time.monotonic() - started)
        self.assertIn("Found 0 devices", self.tray.log(), "the search itself went unanswered")
        self.assertEqual(self.tray.log().count(FIREWALL_WARNING), 1)
        self.assertEqual(first_entry(self.tray), (FIREWALL_ADVICE, False))

        self.tray.click("Speakers", "Michael's Room")
        wait_for(lambda: self.tray.icon() == "play", DEADLINE, 0.25, "Michael's Room, chosen and stopped")
        self.tray.activate()
        wait_for(lambda: self.sim.requests("Play"), DEADLINE, 0.25, "the Play request")
        self.assertEqual([r["player_ip"] for r in self.sim.requests("Play")], ["198.18.0.254"])


class FirewallWarmStartTest(HomesTest):
    """A start behind the firewall after one without it: the remembered rooms,
    never a hidden player (a pair's other half, a bridge) at any read."""

    def test_remembered_rooms_without_hidden_players(self):
        self.sim = HouseSim([{"room": "Living Room", "uuid": LIVING, "ip": "198.18.0.10"},
                             {"room": "Michael's Room", "uuid": MICHAEL, "ip": "198.18.0.11"},
                             {"room": "Living Room", "uuid": "RINCON_000E58A0L1VRGT1400", "ip": "198.18.0.12",
                              "invisible": True},
                             {"room": "BRIDGE", "uuid": "RINCON_000E58A0BR1DGE1400", "ip": "198.18.0.13",
                              "zone_bridge": True}])
        expected = ["Living Room", "Michael's Room"]
        self.start_tray()
        wait_for(lambda: "Found 4 devices" in self.tray.log(), DEADLINE, 0.25, "the end of the first search")
        wait_for(lambda: rooms(self.tray) == expected, DEADLINE, 0.25, "the rooms in the menu")
        self.tray.stop()

        close_firewall()
        started = time.monotonic()
        self.tray = Tray(self.home)
        wait_for(lambda: harness.name_has_owner(self.tray.name), 10, 0.005, "the tray on the bus")
        reads = []

        def remembered_rooms():
            reads.append(rooms(self.tray))
            return "Asking 4 remembered speakers directly" in self.tray.log() and reads[-1] == expected

        wait_for(remembered_rooms, DEADLINE, 0.05, "the remembered rooms after the direct asks")
        figure("firewall, warm start: rooms after launch", time.monotonic() - started)
        time.sleep(1)  # what the topology read after the asks shows
        reads.append(rooms(self.tray))
        for read in reads:
            self.assertIn(read, ([], expected), "only the rooms, at every read")


class OtherSubnetTest(HomesTest):
    """A player on a subnet behind a router, where the search never goes (no
    multicast route, and it would not answer): named with --add-speaker while
    the tray runs, it shows from the tray's next search."""

    def test_added_speaker_found_by_the_running_tray(self):
        ip("addr", "add", "198.18.2.1/24", "dev", "vpn0", ns=VPN)
        ip("route", "add", "198.18.2.0/24", "via", "198.18.1.2", "dev", "vpn0")
        self.sim = HouseSim([{"room": "Garage", "ip": "198.18.2.10"}], ns=VPN, dev="vpn0",
                            control="198.18.1.2:14000", ssdp_after=3600)
        self.start_tray()
        wait_for(lambda: "No speakers found; searching again" in self.tray.log(), DEADLINE, 0.25, "an empty search")

        trellin = os.path.join(harness.BUILD, "trellin")
        added = subprocess.run([trellin, "--add-speaker", "198.18.2.10"], env=self.home.env, capture_output=True,
                               text=True, timeout=30)
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertRegex(added.stdout, r"^Added Garage \(Sonos_\w+\) at 198\.18\.2\.10\n$")
        listed = subprocess.run([trellin, "--speakers"], env=self.home.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(listed.stdout, "198.18.2.10\tGarage\n")
        wait_for(lambda: rooms(self.tray) == ["Garage"], DEADLINE, 0.25, "the added room in the menu")
        self.assertNotIn(FIREWALL_WARNING, self.tray.log())


class TwoHouseholdsTest(HomesTest):
    """An old and a new system on one network: one household's rooms at a time,
    the other one a choice in Settings > Household, remembered."""

    def test_choose_the_other_household(self):
        self.sim = HouseSim([{"room": "Kitchen", "ip": "198.18.0.10"}, {"room": "Office", "ip": "198.18.0.11"},
                             {"room": "Den", "ip": "198.18.0.12"}], household="Sonos_NEWhousehold0000000000000B")
        self.old = HouseSim([{"room": "Garage", "ip": "198.18.0.20", "uuid": "RINCON_0LD000000000001400"}],
                            household="Sonos_0LDhousehold0000000000000A", control="198.18.0.2:14001")
        try:
            self.start_tray()
            # The households answering are known when the search ends.
            wait_for(lambda: "Found 4 devices" in self.tray.log(), DEADLINE, 0.25, "the end of the search")
            wait_for(lambda: rooms(self.tray) == ["Den", "Kitchen", "Office"], DEADLINE, 0.25, "the larger household")
            menu = self.tray.open_menu()
            choices = self.tray.find("Settings", "Household", menu=menu)["children"]
            self.assertEqual([c["label"] for c in choices], ["Garage", "Den, Kitchen +1"])
            self.assertEqual([c["props"].get("toggle-state") for c in choices], [0, 1])
            self.tray.click("Settings", "Household", "Garage", menu=menu)
            wait_for(lambda: rooms(self.tray) == ["Garage"], DEADLINE, 0.25, "the chosen household's rooms")
            with open(self.home.path("config", "trellin", "household")) as f:
                self.assertEqual(f.read().strip(), "Sonos_0LDhousehold0000000000000A")
            self.assertIsNone(self.home.settings(), "config.json is not touched")
        finally:
            self.old.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
