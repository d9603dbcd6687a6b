"""Live updates by events against polling, on the real tray program and the
simulated household: how long a change made "from another app" takes to show
in the tray icon and in MPRIS, idle CPU with an active, playing target with
events and without them (with the requests sent meanwhile), and the tray's PSS. Run by bench/events_bench.sh
inside the private network namespace, a virtual display and a private session
bus. Environment: TRELLIN_IDLE_SECONDS (60), TRELLIN_IDLE_RUNS (5),
TRELLIN_LATENCY_SAMPLES (20), TRELLIN_IDLE_GROUP (unset: Michael's Room alone;
"Kitchen + Dining Room": that group, led by Kitchen, as the target)."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TRELLIN_SOURCE_DIR"], "tests", "shell", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Home, Sim, Tray, Watcher, wait_for  # noqa: E402
from shell_footprint import cpu_ns, mib, pss_kib  # noqa: E402

MICHAEL = "Michael's Room"
GROUP = os.environ.get("TRELLIN_IDLE_GROUP")
# The target chosen from the menu, and the room whose transport is changed.
TARGET = ("Groups", GROUP) if GROUP else ("Speakers", MICHAEL)
PLAYER = GROUP.split(" + ")[0] if GROUP else MICHAEL
MPRIS = "org.mpris.MediaPlayer2.trellin"


def playback_status():
    return harness.get_property(MPRIS, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                                "PlaybackStatus")


def start(events):
    sim, watcher, home = Sim(), Watcher(), Home()
    sim.post("/events", {"enabled": events})
    sim.post("/transport", {"player": PLAYER, "state": "PLAYING"})
    tray = Tray(home, {"TRELLIN_LOG": "warn"})
    tray.wait_registered()
    wait_for(lambda: tray.icon() == "speaker", 20, what="discovery")
    tray.open_menu()
    tray.click(*TARGET)
    wait_for(lambda: tray.icon() == "pause", what="the chosen speaker")
    # The About window is not what is measured here.
    harness.call(harness.ABOUT_NAME, "/com/vexlo/trellin/About", "org.freedesktop.Application",
                 "ActivateAction", harness.GLib.Variant("(sava{sv})", ("quit", [], {})))
    wait_for(lambda: not harness.children_named(tray.proc.pid, "trellin-about"), 20, what="About closed")
    return sim, watcher, home, tray


def stop(sim, watcher, home, tray):
    tray.stop()
    watcher.stop()
    sim.stop()
    home.remove()


def latency(sim, tray, samples, timeout):
    """Seconds from the household's change to the icon and MPRIS both showing it."""
    found = []
    state = "PLAYING"
    for _ in range(samples):
        state = "PAUSED_PLAYBACK" if state == "PLAYING" else "PLAYING"
        icon, status = ("play", "Paused") if state == "PAUSED_PLAYBACK" else ("pause", "Playing")
        began = time.monotonic()
        sim.post("/transport", {"player": PLAYER, "state": state})
        wait_for(lambda: tray.icon() == icon and playback_status() == status, timeout, interval=0.002,
                 what=f"{state} shown")
        found.append(time.monotonic() - began)
        time.sleep(0.2)
    return found


def idle_run(sim, tray, seconds):
    """The tray's CPU in ms over `seconds` idle, and the requests it sent
    meanwhile (SOAP actions and GENA)."""
    sim.clear_requests()
    before = cpu_ns(tray.proc.pid)
    time.sleep(seconds)
    cpu = (cpu_ns(tray.proc.pid) - before) / 1e6
    return cpu, len(sim.requests())


def main():
    seconds = float(os.environ.get("TRELLIN_IDLE_SECONDS", "60"))
    runs = int(os.environ.get("TRELLIN_IDLE_RUNS", "5"))
    samples = int(os.environ.get("TRELLIN_LATENCY_SAMPLES", "20"))
    for events in (True, False):
        label = "with events" if events else "without events"
        parts = start(events)
        sim, _, _, tray = parts
        try:
            n = samples if events else max(3, samples // 5)
            found = latency(sim, tray, n, 2.0 if events else 12.0)
            print(f"{label}: change to icon and MPRIS, {n} samples: median {statistics.median(found) * 1000:.1f} ms, "
                  f"max {max(found) * 1000:.1f} ms")
            sim.post("/transport", {"player": PLAYER, "state": "PLAYING"})
            wait_for(lambda: tray.icon() == "pause", 12.0, what="playing again")
            time.sleep(3)
            measured = [idle_run(sim, tray, seconds) for _ in range(runs)]
            cpu = [c for c, _ in measured]
            sent = [n for _, n in measured]
            print(f"{label}: CPU over {seconds:.0f} s idle, playing target, {runs} runs: "
                  f"median {statistics.median(cpu):.1f} ms ({', '.join(f'{c:.1f}' for c in cpu)})")
            print(f"{label}: requests to the household over {seconds:.0f} s idle: "
                  f"median {statistics.median(sent)} ({', '.join(str(n) for n in sent)})")
            print(f"{label}: tray PSS {mib(pss_kib(tray.proc.pid))}")
            accepted = [n["status"] for n in sim.get("/notifications")]
            print(f"{label}: NOTIFY answers: {len(accepted)} sent, {accepted.count(200)} accepted")
        finally:
            stop(*parts)


if __name__ == "__main__":
    main()
