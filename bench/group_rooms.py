"""Group Rooms on the real tray against the simulated household (demo), events
on: from the dbusmenu click on a room in Group Rooms to the menu showing the
new grouping (the room checked, or unchecked), as a panel reads it. Michael's
Room is the target; Garage joins and leaves it in turn. Run by
bench/group_rooms.sh inside a private network namespace, a virtual display
and a private session bus. Environment: TRELLIN_GROUP_CHANGES (10)."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TRELLIN_SOURCE_DIR"], "tests", "shell", "e2e"))
from harness import Home, Sim, Tray, Watcher, wait_for  # noqa: E402

TARGET, ROOM = "Michael's Room", "Garage"


def room_checked(tray):
    tray.about_to_show()
    entry = tray.find("Group Rooms", ROOM)
    return entry["props"].get("toggle-state") == 1


def main():
    changes = int(os.environ.get("TRELLIN_GROUP_CHANGES", "10"))
    sim, watcher, home = Sim(), Watcher(), Home()
    tray = Tray(home, {"TRELLIN_LOG": "warn"})
    try:
        tray.wait_registered()
        wait_for(lambda: tray.icon() == "speaker", 20, what="discovery")
        tray.open_menu()
        tray.click("Speakers", TARGET)
        wait_for(lambda: tray.icon() in ("play", "pause"), what="the chosen speaker")
        time.sleep(1.0)  # its subscriptions are made
        found = []
        for i in range(changes):
            want = i % 2 == 0
            menu = tray.open_menu()
            began = time.monotonic()
            tray.click("Group Rooms", ROOM, menu=menu)
            wait_for(lambda: room_checked(tray) == want, 5, interval=0.002, what=f"{ROOM} {'in' if want else 'out'}")
            found.append(time.monotonic() - began)
            time.sleep(0.3)
        print(f"Group Rooms, click to the new grouping in the menu, {changes} changes: "
              f"median {statistics.median(found) * 1000:.0f} ms, max {max(found) * 1000:.0f} ms "
              f"({', '.join(f'{t * 1000:.0f}' for t in found)})")
    finally:
        tray.stop()
        watcher.stop()
        sim.stop()
        home.remove()


if __name__ == "__main__":
    main()
