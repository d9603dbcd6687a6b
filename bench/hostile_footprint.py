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


def main():
    seconds = float(os.environ.get("TRELLIN_FAULT_SECONDS", "15"))
    sim, watcher, home = Sim(), Watcher(), Home()
    tray = Tray(home, {"TRELLIN_LOG": "info"})
    try:
        tray.wait_registered()
        wait_for(lambda: tray.icon() == "speaker", 20, what="discovery")
        tray.open_menu()
        tray.click("Speakers", "Michael's Room")
        wait_for(lambda: tray.icon() == "play", what="the chosen speaker")
        players = [p["ip"] for p in sim.get("/state")["players"] if p["ip"]]
        print(f"before any fault: tray PSS {pss_kib(tray.proc.pid) / 1024:.1f} MiB")
        worst = 0
        for fault in FAULTS:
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
            worst = max(worst, peak)
            print(f"{fault:26s} peak tray PSS {peak / 1024:6.1f} MiB over {seconds:.0f} s")
        print(f"worst peak: {worst / 1024:.1f} MiB (target: at most 30 MB)")
        assert tray.proc.poll() is None, "the tray survived every fault"
        errors = re.findall(r"(timed out after \d+ ms|exceeds \d+ bytes[a-z ]*|"
                            r"longer than \d+ bytes|malformed HTTP reply \([^)]*\)|Connection reset by peer)",
                            tray.log())
        for text in sorted(set(errors)):
            print(f"  logged: {text} x{errors.count(text)}")
    finally:
        tray.stop()
        watcher.stop()
        sim.stop()
        home.remove()


if __name__ == "__main__":
    main()
