#!/usr/bin/python3
"""The program unpacked from the package, started as a desktop session starts
it, owns the application's bus name and starts the About companion that came
with it (its libexec folder, found from its own bin folder). Run by
deb_package.sh inside a private network namespace, a virtual display and a
private session bus, with TRELLIN_BUILD_DIR the unpacked usr/bin.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell", "e2e"))
import harness  # noqa: E402
from harness import wait_for  # noqa: E402


def main():
    companion = os.path.realpath(os.path.join(harness.BUILD, "..", "libexec", "trellin", "trellin-about"))
    home = harness.Home()
    tray = harness.Tray(home)
    failures = []
    try:
        about_pid = wait_for(lambda: harness.name_owner_pid(harness.ABOUT_NAME), 30,
                             what=f"the About companion ({harness.ABOUT_NAME}) on the bus")
        started = os.readlink(f"/proc/{about_pid}/exe")
        if started != companion:
            failures.append(f"the About companion running is {started}, not the package's {companion}")
        tray_pid = harness.name_owner_pid(harness.TRAY_NAME)
        if tray_pid != tray.proc.pid:
            failures.append(f"{harness.TRAY_NAME} is owned by {tray_pid}, not the unpacked tray ({tray.proc.pid})")
    finally:
        status = tray.stop()
        log = tray.log()
        home.remove()
    if status != 0:
        failures.append(f"the tray ended with status {status}")
    if failures:
        print("\n".join(failures))
        print("--- the tray's log ---\n" + log)
        return 1
    print(f"unpacked program: it owns {harness.TRAY_NAME} and started {companion}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
