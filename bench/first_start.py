"""The very first start: from launching the tray with nothing remembered
(a fresh home: no settings, no speaker cache) to the household's rooms in its
menu, as a panel reads it over dbusmenu. The simulated household (demo) spreads
its search answers over the second the search's MX asks for. Run by
bench/first_start.sh inside a private network namespace, a virtual display and
a private session bus. Environment: TRELLIN_FIRST_START_RUNS (10)."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TRELLIN_SOURCE_DIR"], "tests", "shell", "e2e"))
from harness import Home, Sim, Tray, Watcher, wait_for  # noqa: E402


def rooms(tray):
    try:
        tray.about_to_show()
        speakers = tray.find("Speakers")
    except Exception:  # not on the bus yet, or no Speakers submenu yet
        return []
    return [c["label"] for c in speakers["children"]]


def one_start(sim):
    home = Home()
    began = time.monotonic()
    tray = Tray(home)
    try:
        wait_for(lambda: rooms(tray), 10, interval=0.005, what="rooms in the menu")
        shown = time.monotonic() - began
        log = tray.log()
        return shown, "while the search goes on" in log
    finally:
        tray.stop()
        home.remove()


def main():
    runs = int(os.environ.get("TRELLIN_FIRST_START_RUNS", "10"))
    sim, watcher = Sim(), Watcher()
    try:
        found = [one_start(sim) for _ in range(runs)]
    finally:
        watcher.stop()
        sim.stop()
    times = [t for t, _ in found]
    early = sum(1 for _, e in found if e)
    print(f"first start, rooms in the menu, {runs} runs: median {statistics.median(times) * 1000:.0f} ms, "
          f"min {min(times) * 1000:.0f} ms, max {max(times) * 1000:.0f} ms "
          f"({', '.join(f'{t * 1000:.0f}' for t in times)}); shown before the search ended in {early}")


if __name__ == "__main__":
    main()
