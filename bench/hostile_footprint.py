"""The tray's memory (PSS) while every player sends one kind of broken reply,
and its request times against them. Run by bench/hostile_bench.sh inside a
private network namespace, a virtual display and a private session bus."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TRELLIN_SOURCE_DIR"], "tests", "shell", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Home, Sim, Tray, Watcher, wait_for  # noqa: E402
from shell_footprint import pss_kib  # noqa: E402

FAULTS = ["silent", "slow_body", "endless_chunked_body", "endless_chunk_extension", "endless_trailer",
          "reset_mid_body", "huge_body", "garbage_status_line", "duplicate_content_length"]


def start_tray(home):
    tray = Tray(home, {"TRELLIN_LOG": "info"})
    tray.wait_registered()
    wait_for(lambda: tray.icon() == "speaker", 20, what="discovery")
    tray.open_menu()
    tray.click("Speakers", "Michael's Room")
    wait_for(lambda: tray.icon() == "play", what="the chosen speaker")
    return tray


def main():
    seconds = float(os.environ.get("TRELLIN_FAULT_SECONDS", "15"))
    sim, watcher = Sim(), Watcher()
    players = [p["ip"] for p in sim.get("/state")["players"] if p["ip"]]
    worst = 0
    errors = []
    try:
        # A fresh tray for each fault: freed memory stays with the process, so
        # one fault's peak would otherwise carry over into the next one's.
        for fault in FAULTS:
            home = Home()
            tray = start_tray(home)
            try:
                before = pss_kib(tray.proc.pid)
                for ip in players:
                    sim.post("/http-fault", {"player": ip, "fault": fault})
                peak, end = 0, time.monotonic() + seconds
                while time.monotonic() < end:
                    # Polls, a menu (topology, favorites) and a scroll: every kind of request.
                    tray.open_menu()
                    tray.scroll(120)
                    for _ in range(10):
                        peak = max(peak, pss_kib(tray.proc.pid))
                        time.sleep(0.1)
                for ip in players:
                    sim.post("/http-fault", {"player": ip, "fault": "none"})
                assert tray.proc.poll() is None, f"the tray survived {fault}"
                worst = max(worst, peak)
                print(f"{fault:26s} tray PSS {before / 1024:5.1f} MiB before, peak {peak / 1024:5.1f} MiB "
                      f"over {seconds:.0f} s")
                errors += re.findall(r"(timed out after \d+ ms|exceeds \d+ bytes[a-z ]*|"
                                     r"longer than \d+ bytes|malformed HTTP reply \([^)]*\)|"
                                     r"Connection reset by peer)", tray.log())
            finally:
                tray.stop()
                home.remove()
        print(f"worst peak: {worst / 1024:.1f} MiB (target: at most 30 MB)")
        for text in sorted(set(errors)):
            print(f"  logged: {text} x{errors.count(text)}")
    finally:
        watcher.stop()
        sim.stop()


if __name__ == "__main__":
    main()
