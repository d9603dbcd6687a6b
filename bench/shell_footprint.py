"""Memory (PSS) and idle CPU of the tray program and of its process tree,
against the simulated household. Run by bench/shell_bench.sh inside the
private network namespace, a virtual display and a private session bus."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TRELLIN_SOURCE_DIR"], "tests", "shell", "e2e"))
import harness  # noqa: E402
from harness import GLib, Home, Sim, Tray, Watcher, wait_for  # noqa: E402


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def children(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return found


def tree(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        todo += children(p)
    return pids


def cpu_ns(pid):
    """CPU time of every thread of the process, in nanoseconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def cpu_by_thread(pid):
    """Nanoseconds per thread name."""
    found = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                found[f"{name}/{task}"] = int(f.read().split()[0])
        except OSError:
            pass
    return found


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def main():
    idle_seconds = float(os.environ.get("TRELLIN_IDLE_SECONDS", "60"))
    sim, watcher, home = Sim(), Watcher(), Home()
    tray = Tray(home, {"TRELLIN_LOG": "warn"})
    try:
        tray.wait_registered()
        wait_for(lambda: tray.icon() == "speaker", 20, what="discovery")
        tray.open_menu()
        tray.click("Speakers", "Michael's Room")
        wait_for(lambda: tray.icon() == "play", what="the chosen speaker")
        wait_for(lambda: harness.name_has_owner(harness.ABOUT_NAME), 20, what="the About window")
        time.sleep(5)  # the page has loaded and settled
        shown = tree(tray.proc.pid)
        print(f"About shown: tray {mib(pss_kib(tray.proc.pid))}, tree of {len(shown)} processes "
              f"{mib(sum(pss_kib(p) for p in shown))}")

        harness.call(harness.ABOUT_NAME, "/com/vexlo/trellin/About", "org.freedesktop.Application",
                     "ActivateAction", GLib.Variant("(sava{sv})", ("quit", [], {})))
        wait_for(lambda: not harness.children_named(tray.proc.pid, "trellin-about"), 20,
                 what="the About window to close")
        time.sleep(3)
        hidden = tree(tray.proc.pid)
        print(f"About hidden: tray {mib(pss_kib(tray.proc.pid))}, tree of {len(hidden)} processes "
              f"{mib(sum(pss_kib(p) for p in hidden))}")

        before, threads_before = cpu_ns(tray.proc.pid), cpu_by_thread(tray.proc.pid)
        time.sleep(idle_seconds)
        used = cpu_ns(tray.proc.pid) - before
        threads_after = cpu_by_thread(tray.proc.pid)
        print(f"CPU over {idle_seconds:.0f} s idle with an active target: {used / 1e6:.1f} ms")
        for thread, total in sorted(threads_after.items()):
            print(f"  thread {thread}: {(total - threads_before.get(thread, 0)) / 1e6:.1f} ms")
        print(f"requests to the speaker in that time: polling continues "
              f"({len(sim.requests())} since start)")
    finally:
        tray.stop()
        watcher.stop()
        sim.stop()
        home.remove()


if __name__ == "__main__":
    main()
