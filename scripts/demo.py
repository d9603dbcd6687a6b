"""The demonstration that scripts/run.sh runs where there is no desktop: Trellin
against the simulated household, watched the way a panel watches it. Prints
what the tray shows while a short scripted session chooses a speaker, plays,
changes the volume and starts a favorite. Runs inside the private network
namespace, the virtual display and the private session bus that run.sh sets up.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TRELLIN_SOURCE_DIR"], "tests", "shell", "e2e"))
from harness import Home, Sim, Tray, Watcher, wait_for  # noqa: E402

ICONS = {"no_connection": "no speakers (waves struck through)", "speaker": "speakers found, none chosen",
         "play": "paused: the Play triangle", "pause": "playing: the Pause bars", None: "?"}


def show_menu(entries, depth=1):
    for entry in entries["children"]:
        props = entry["props"]
        if props.get("type") == "separator":
            print("    " * depth + "-----")
            continue
        mark = ""
        if props.get("toggle-type") == "checkmark":
            mark = "[x] " if props.get("toggle-state") == 1 else "[ ] "
        disabled = "" if props.get("enabled", True) else "  (disabled)"
        more = "  >" if entry["children"] else ""
        print("    " * depth + mark + entry["label"] + disabled + more)
        if entry["children"]:
            show_menu(entry, depth + 1)


def show_tray(tray, heading):
    print(f"\n== {heading}")
    print(f"  icon:  {tray.icon()} ({ICONS.get(tray.icon(), '?')})")
    print(f"  title: {tray.prop('XAyatanaLabel')!r}")


def step(sim, text, action):
    print(f"\n>> {text}")
    sim.clear_requests()
    action()


def sent(sim, *actions, timeout=10):
    wait_for(lambda: [r for r in sim.requests() if r["action"] == actions[-1]], timeout, what=actions[-1])
    found = [r for r in sim.requests() if r["action"] in actions]
    for r in found:
        arguments = ", ".join(f"{k}={v}" for k, v in r.get("arguments", []) if k not in ("InstanceID", "Channel"))
        print(f"   speaker {r['player_ip']} received {r['action']}({arguments})")


def main():
    sim, watcher, home = Sim(), Watcher(), Home()
    os.makedirs(home.path("config", "trellin"))
    with open(home.path("config", "trellin", "config.json"), "w") as f:
        json.dump({"show_speaker_name": True, "show_volume": True}, f)
    tray = Tray(home, {"TRELLIN_LOG": "warn"})
    try:
        tray.wait_registered()
        print(f"Trellin is running; the panel holds {tray.name}")
        show_tray(tray, "at start")
        wait_for(lambda: tray.icon() == "speaker", 15, what="discovery")
        show_tray(tray, "after discovery")
        print("  menu (right click):")
        show_menu(tray.open_menu())

        step(sim, "choose Speakers > Michael's Room", lambda: (tray.open_menu(), tray.click("Speakers", "Michael's Room")))
        wait_for(lambda: tray.icon() == "play", what="the chosen speaker")
        show_tray(tray, "Michael's Room chosen")

        step(sim, "left click on the icon: play", tray.activate)
        sent(sim, "Play")
        wait_for(lambda: tray.icon() == "pause", what="playing")
        show_tray(tray, "playing")

        step(sim, "scroll up two notches over the icon", lambda: (tray.scroll(120), tray.scroll(120)))
        sent(sim, "SetVolume")
        time.sleep(0.3)
        show_tray(tray, "louder")

        step(sim, "choose Favorites > Radio Paradise",
             lambda: (tray.open_menu(), tray.click("Favorites", "Radio Paradise")))
        sent(sim, "SetAVTransportURI", "Play", timeout=15)
        show_tray(tray, "playing a favorite")
        print("  menu (right click):")
        show_menu(tray.open_menu())

        step(sim, "choose Quit", lambda: (tray.open_menu(), tray.click("Quit")))
        status = tray.proc.wait(10)
        print(f"\nTrellin ended with status {status}")
        return 0 if status == 0 else 1
    finally:
        tray.stop()
        watcher.stop()
        sim.stop()
        home.remove()


if __name__ == "__main__":
    sys.exit(main())
