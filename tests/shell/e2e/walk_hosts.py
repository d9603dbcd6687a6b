"""The tray walk-through in heavy desktops, by hand (scripts/desktops.sh; not
in CI): sway + waybar, KDE Plasma, GNOME Shell. What test_xfce_panel.py checks
in xfce4-panel, measured the same way: the icon's WCAG contrast against the
panel from a screenshot, the first right-click menu as tall as the second, a
left click and three wheel notches reaching the simulated speaker, the About
window's name. Prints one line per measurement ("<host>: ...") and a summary;
exits 1 if any check failed.

Runs inside the namespaces scripts/desktops.sh makes (private network, private
session bus); each host starts its own display server here and ends it."""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from harness import APP_ID, Home, Sim, Tray, wait_for  # noqa: E402

MICHAEL = "Michael's Room"
SHOTS = os.environ.get("TRELLIN_SCREENSHOTS") or tempfile.mkdtemp(prefix="hosts-shots-")


# --- pixels -------------------------------------------------------------------------

def parse_ppm(data):
    """Raw RGB pixels of a binary PPM (P6, maxval 255): (width, height, raw)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


def crop(raw, width, x, y, w, h):
    return b"".join(raw[((y + row) * width + x) * 3:((y + row) * width + x + w) * 3] for row in range(h))


def blank(raw, width, rects):
    """The image with the rectangles (x, y, w, h) painted black."""
    data = bytearray(raw)
    height = len(raw) // 3 // width
    for x, y, w, h in rects:
        x0, x1 = max(0, x), min(width, x + w)
        for row in range(max(0, y), min(height, y + h)):
            data[(row * width + x0) * 3:(row * width + x1) * 3] = bytes((x1 - x0) * 3)
    return bytes(data)


def changed_box(before, after, width, height):
    """The bounding box (x, y, w, h) of the pixels that differ between two
    same-sized raw RGB images, or None."""
    stride = width * 3
    left, right, top, bottom = width, -1, None, None
    for row in range(height):
        a, b = before[row * stride:(row + 1) * stride], after[row * stride:(row + 1) * stride]
        if a == b:
            continue
        diff = int.from_bytes(a, "big") ^ int.from_bytes(b, "big")
        first = (stride * 8 - diff.bit_length()) // 8
        last = stride - 1 - ((diff & -diff).bit_length() - 1) // 8
        left, right = min(left, first // 3), max(right, last // 3)
        top = row if top is None else top
        bottom = row
    if top is None:
        return None
    return left, top, right - left + 1, bottom - top + 1


def find_icon_and_contrast(strip, sx, sy, sw, sh):
    """The icon in a panel strip, and its contrast with what surrounds it.
    Two passes: a tray may sit on its own patch (waybar's blue box) inside the
    bar, so the icon is looked for again against the patch it was found on.
    Returns ((x, y, w, h) on screen, ratio, background, colour, how) or None."""
    bar = desktop.median_colour(desktop.pixels(strip))
    # Lines across the whole bar (waybar's bottom border) are bar, not icon.
    rows = [strip[r * sw * 3:(r + 1) * sw * 3] for r in range(sh)]
    plain = bytes(bar) * sw
    for r, row in enumerate(rows):
        if desktop.median_colour(desktop.pixels(row)) != bar:
            rows[r] = plain
    box = desktop.icon_box(b"".join(rows), sw, sh, bar)
    if not box or box[2] < 8 or box[3] < 8:
        return None
    x, y, w, h = box
    patch = crop(strip, sw, x, y, w, h)
    local = desktop.median_colour(desktop.pixels(patch))
    inner = desktop.icon_box(patch, w, h, local)
    if local != bar and inner and inner[2] >= 8 and inner[3] >= 8 and inner[2] * inner[3] < 0.8 * w * h:
        # The icon sits on a patch of its own: measure it against the patch.
        ix, iy, iw, ih = inner
        return (sx + x + ix, sy + y + iy, iw, ih), *contrast(patch, w, h, crop(patch, w, ix, iy, iw, ih))
    return (sx + x, sy + y, w, h), *contrast(strip, sw, sh, patch)


def contrast(background_raw, bw, bh, icon_raw):
    """desktop.icon_contrast (colours covering 20 % of the icon's box); when
    no single shade covers that much (a small anti-aliased glyph in an
    outline, as waybar draws a pixmap), the icon's pixels that stand out from
    the background are split into those darker and those lighter than it, and
    each group's median colour counts for the group's coverage."""
    ratio, background, colour = desktop.icon_contrast(background_raw, bw, bh, icon_raw)
    if colour != background:
        return ratio, background, colour, "one shade"
    shades = [c for c in desktop.pixels(icon_raw) if sum(abs(a - b) for a, b in zip(c, background)) > 40]
    level = desktop.relative_luminance(background)
    groups = [[c for c in shades if desktop.relative_luminance(c) < level],
              [c for c in shades if desktop.relative_luminance(c) >= level]]
    covering = [desktop.median_colour(g) for g in groups if len(g) >= 0.2 * len(icon_raw) // 3]
    best = max(covering, key=lambda c: desktop.contrast_ratio(c, background), default=background)
    return desktop.contrast_ratio(best, background), background, best, "darker/lighter groups"


def hex_colour(rgb):
    return "#%02x%02x%02x" % tuple(rgb)


# --- hosts --------------------------------------------------------------------------


def end_processes(procs, logs, grace):
    """Terminates each process, killing it after `grace` seconds, then closes the logs."""
    for proc in procs:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    for log in logs:
        log.close()

class Sway:
    """sway (headless wlroots backend, software rendering) with waybar along
    the bottom edge; input through a virtual pointer, screenshots with grim."""
    name = "waybar"
    WIDTH, HEIGHT, BAR = 1280, 800, 30

    def start(self, home):
        from wayland_pointer import VirtualPointer

        self.home = home
        runtime = tempfile.mkdtemp(prefix="hosts-runtime-")
        env = home.env
        env.update(XDG_RUNTIME_DIR=runtime, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1", XDG_SESSION_TYPE="wayland")
        env.pop("DISPLAY", None)
        config = home.path("sway.conf")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 resolution {self.WIDTH}x{self.HEIGHT} position 0 0\n"
                    "output * bg #5a5a5a solid_color\n")
        waybar_config = home.path("waybar.json")
        with open(waybar_config, "w") as f:
            json.dump({"layer": "top", "position": "bottom", "height": self.BAR, "modules-right": ["tray"],
                       "tray": {"spacing": 10}}, f)
        self.logs = [open(home.path("sway.log"), "w"), open(home.path("waybar.log"), "w")]
        self.sway = subprocess.Popen(["sway", "-c", config], env=env, stdout=self.logs[0], stderr=subprocess.STDOUT)
        wait_for(lambda: glob.glob(os.path.join(runtime, "wayland-*[0-9]")) and
                 glob.glob(os.path.join(runtime, "sway-ipc.*.sock")), 30, what="sway's sockets")
        env["WAYLAND_DISPLAY"] = os.path.basename(glob.glob(os.path.join(runtime, "wayland-*[0-9]"))[0])
        env["SWAYSOCK"] = glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))[0]
        os.environ.update({k: env[k] for k in ("XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "SWAYSOCK")})
        self.pointer = VirtualPointer(self.WIDTH, self.HEIGHT)
        # waybar's tray module is its own StatusNotifierWatcher.
        self.waybar = subprocess.Popen(["waybar", "-l", "debug", "-c", waybar_config], env=env,
                                       stdout=self.logs[1], stderr=subprocess.STDOUT)
        self.version = subprocess.run(["waybar", "--version"], capture_output=True, text=True).stdout.strip()

    def stop(self):
        self.pointer.close()
        end_processes((self.waybar, self.sway), self.logs, 10)

    def panel_strip(self):
        return 0, self.HEIGHT - self.BAR, self.WIDTH, self.BAR

    def grab(self, x=0, y=0, w=None, h=None):
        w, h = w or self.WIDTH, h or self.HEIGHT
        data = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {w}x{h}", "-"], check=True,
                              capture_output=True, env=self.home.env).stdout
        width, height, raw = parse_ppm(data)
        assert (width, height) == (w, h), (width, height)
        return raw

    def save(self, path):
        subprocess.run(["grim", path], check=True, env=self.home.env)

    def click(self, x, y, button):
        self.pointer.click(x, y, button)

    def park_pointer(self):
        self.pointer.move(self.WIDTH // 2, self.HEIGHT // 3)
        return self.WIDTH // 2, self.HEIGHT // 3

    def dismiss_menu(self):
        # A click outside a popup ends its grab (no keyboard here).
        self.pointer.click(self.WIDTH // 2, self.HEIGHT // 3, 1)

    def close(self, window):
        subprocess.run(["swaymsg", f'[con_id={window["id"]}] kill'], check=True, capture_output=True,
                       env=self.home.env)

    def windows(self):
        tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True, text=True,
                                         env=self.home.env).stdout or "{}")
        found = []

        def walk(node):
            if node.get("pid"):
                props = node.get("window_properties") or {}
                found.append({"id": node.get("id"), "title": node.get("name"), "app_id": node.get("app_id") or props.get("class"),
                              "shell": node.get("shell")})
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(tree)
        return found


class X11Host:
    """A panel on the X display the walk runs under (xvfb-run): screenshots
    with import, clicks and wheel notches with xdotool."""
    WIDTH, HEIGHT = 1280, 800

    def grab(self, x=0, y=0, w=None, h=None):
        return desktop.screenshot_region(x, y, w or self.WIDTH, h or self.HEIGHT)

    def save(self, path):
        desktop.save_screenshot(path)

    def click(self, x, y, button):
        desktop.click(x, y, button)

    def park_pointer(self):
        desktop.xdotool("mousemove", 2, 2)
        return 2, 2

    def dismiss_menu(self):
        # Without a window manager the menu may hold no keyboard focus: a
        # click outside it (where the pointer is parked) closes it too.
        desktop.key("Escape")
        desktop.click(2, 2, 1)

    def close(self, window):
        from harness import close_window
        close_window(window["id"])

    def windows(self):
        found = []
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True,
                             text=True).stdout.split()
        for window in ids:
            props = subprocess.run(["xprop", "-id", window, "WM_CLASS", "_NET_WM_NAME"], capture_output=True,
                                   text=True).stdout
            wm_class = props.split("WM_CLASS(STRING) = ")[-1].split("\n")[0] if "WM_CLASS(STRING)" in props else ""
            name = props.split("_NET_WM_NAME(UTF8_STRING) = ")[-1].split("\n")[0] if "_NET_WM_NAME(UTF8" in props else ""
            classes = [c.strip().strip('"') for c in wm_class.split(",") if c.strip()]
            found.append({"id": window, "title": name.strip().strip('"'), "app_id": classes[0] if classes else None,
                          "class": classes})
        return found


class Plasma(X11Host):
    """plasmashell's default panel (bottom edge, system tray) on Xvfb, Breeze
    or Breeze Dark; kded5 provides the StatusNotifierWatcher."""
    PANEL = 44

    def __init__(self, dark):
        self.dark = dark
        self.name = "plasma-dark" if dark else "plasma-light"

    def start(self, home):
        self.home = home
        env = home.env
        env.update(QT_QPA_PLATFORM="xcb", XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true",
                   KDE_SESSION_VERSION="5", XDG_SESSION_TYPE="x11")
        look = "org.kde.breezedark.desktop" if self.dark else "org.kde.breeze.desktop"
        self.logs = [open(home.path(f"{n}.log"), "w") for n in ("kded5", "plasmashell", "setup")]
        for command in (["plasma-apply-lookandfeel", "-a", look],
                        ["plasma-apply-colorscheme", "BreezeDark" if self.dark else "BreezeLight"],
                        ["plasma-apply-desktoptheme", "breeze-dark" if self.dark else "breeze-light"]):
            subprocess.run(command, env=env, stdout=self.logs[2], stderr=subprocess.STDOUT, timeout=120)
        self.kded = subprocess.Popen(["kded5"], env=env, stdout=self.logs[0], stderr=subprocess.STDOUT)
        self.shell = subprocess.Popen(["plasmashell", "--no-respawn"], env=env, stdout=self.logs[1],
                                      stderr=subprocess.STDOUT)
        from harness import name_has_owner
        wait_for(lambda: name_has_owner("org.kde.StatusNotifierWatcher"), 90, interval=0.5,
                 what="the StatusNotifierWatcher (kded5)")
        wait_for(lambda: name_has_owner("org.kde.plasmashell"), 90, interval=0.5, what="plasmashell")
        self.version = subprocess.run(["plasmashell", "--version"], capture_output=True, text=True).stdout.strip()

    def stop(self):
        end_processes((self.shell, self.kded), self.logs, 15)

    def panel_strip(self):
        return 0, self.HEIGHT - self.PANEL, self.WIDTH, self.PANEL


class Lxqt(X11Host):
    """lxqt-panel on Xvfb without a window manager: one bottom panel holding
    its Status Notifier plugin, which is its own StatusNotifierWatcher. With
    no theme (LXQt's defaults when no lxqt.conf names one) the panel is black;
    otherwise the theme and icon theme are written to the user's lxqt.conf."""
    PANEL = 32
    CONFIG = """[General]
__userfile__=true
panels=panel1

[panel1]
alignment=-1
desktop=0
hidable=false
iconSize=22
lineCount=1
panelSize=32
position=Bottom
width=100
width-percent=true
plugins=statusnotifier

[statusnotifier]
type=statusnotifier
"""

    def __init__(self, name="lxqt", theme=None, icon_theme=None):
        self.name, self.theme, self.icon_theme = name, theme, icon_theme

    def start(self, home):
        env = home.env
        env.update(QT_QPA_PLATFORM="xcb", QT_QPA_PLATFORMTHEME="lxqt", XDG_CURRENT_DESKTOP="LXQt",
                   XDG_SESSION_TYPE="x11")
        os.makedirs(home.path("config", "lxqt"), exist_ok=True)
        with open(home.path("config", "lxqt", "panel.conf"), "w") as f:
            f.write(self.CONFIG)
        if self.theme:
            with open(home.path("config", "lxqt", "lxqt.conf"), "w") as f:
                f.write(f"[General]\ntheme={self.theme}\nicon_theme={self.icon_theme}\n")
        self.logs = [open(home.path("lxqt-panel.log"), "w")]
        self.panel = subprocess.Popen(["lxqt-panel"], env=env, stdout=self.logs[0], stderr=subprocess.STDOUT)
        from harness import name_has_owner
        wait_for(lambda: name_has_owner("org.kde.StatusNotifierWatcher"), 60, interval=0.5,
                 what="the StatusNotifierWatcher (lxqt-panel's plugin)")
        self.version = subprocess.run(["lxqt-panel", "--version"], capture_output=True, text=True).stdout.strip()

    def stop(self):
        end_processes((self.panel,), self.logs, 15)

    def panel_strip(self):
        return 0, self.HEIGHT - self.PANEL, self.WIDTH, self.PANEL


class Gnome:
    """GNOME Shell, headless on Wayland with a virtual monitor, the
    AppIndicator/KStatusNotifierItem extension enabled. Input through
    org.gnome.Mutter.RemoteDesktop; screenshots and the window list through
    the Shell's own D-Bus API, which answers only callers holding one of its
    allowed names: the walk takes them on its private bus."""
    name = "gnome"
    WIDTH, HEIGHT = 1280, 800
    EXTENSION = "ubuntu-appindicators@ubuntu.com"
    ALLOWED_NAMES = ("org.gnome.Screenshot", "org.freedesktop.impl.portal.desktop.gnome",
                     "org.freedesktop.impl.portal.desktop.gtk")
    BTN_LEFT, BTN_RIGHT = 0x110, 0x111
    # The extension opens the menu on a single left click and activates the
    # item on a double click.
    ACTIVATE_CLICKS = 2

    def start(self, home):
        from harness import GLib, bus, call, name_has_owner

        self.home, self.call, self.GLib = home, call, GLib
        env = home.env
        runtime = tempfile.mkdtemp(prefix="hosts-runtime-")
        env.update(XDG_RUNTIME_DIR=runtime, XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        env.pop("DISPLAY", None)
        self.logs = [open(home.path("gnome-shell.log"), "w")]
        # The Shell talks to logind on the system bus when /run/systemd/seats
        # exists; a private stand-in bus (nobody owns login1 there) lets it start.
        system_bus = os.path.join(runtime, "system_bus_socket")
        self.system_bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            f"--address=unix:path={system_bus}"], stdout=self.logs[0],
                                           stderr=subprocess.STDOUT)
        wait_for(lambda: os.path.exists(system_bus), 10, what="the stand-in system bus")
        env["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={system_bus}"
        # dconf-service, started by the bus, must write where the Shell reads.
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "UpdateActivationEnvironment",
             GLib.Variant("(a{ss})", ({k: env[k] for k in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                                          "HOME", "XDG_RUNTIME_DIR")},)))
        for key, value in (("enabled-extensions", f"['{self.EXTENSION}']"), ("disable-user-extensions", "false"),
                           ("welcome-dialog-last-shown-version", "'999'")):
            subprocess.run(["gsettings", "set", "org.gnome.shell", key, value], env=env, check=True)
        # The pointer passes through the corner on its way: no overview there.
        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "enable-hot-corners", "false"], env=env,
                       check=True)
        self.shell = subprocess.Popen(["gnome-shell", "--headless", "--virtual-monitor",
                                       f"{self.WIDTH}x{self.HEIGHT}", "--no-x11"],
                                      env=env, stdout=self.logs[0], stderr=subprocess.STDOUT)
        wait_for(lambda: self.shell.poll() is None and name_has_owner("org.gnome.Shell.Screenshot") and
                 name_has_owner("org.gnome.Mutter.RemoteDesktop") or self.shell.poll() is not None,
                 120, interval=0.5, what="gnome-shell on the bus")
        if self.shell.poll() is not None:
            raise RuntimeError(f"gnome-shell ended with status {self.shell.returncode} (see its log)")
        env["WAYLAND_DISPLAY"] = os.path.basename(wait_for(
            lambda: glob.glob(os.path.join(runtime, "wayland-*[0-9]")), 30, what="the Shell's Wayland socket")[0])
        for command in (["gsettings", "get", "org.gnome.shell", "enabled-extensions"],
                        ["gnome-extensions", "enable", self.EXTENSION], ["gnome-extensions", "info", self.EXTENSION]):
            self.logs[0].flush()
            subprocess.run(command, env=env, stdout=self.logs[0], stderr=subprocess.STDOUT, timeout=30)
        wait_for(lambda: name_has_owner("org.kde.StatusNotifierWatcher"), 60, interval=0.5,
                 what="the extension's StatusNotifierWatcher")
        for allowed in self.ALLOWED_NAMES:
            call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                 GLib.Variant("(su)", (allowed, 4)))
        session = call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                       "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
        self.session = session
        self.remote("Start")
        self.version = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True).stdout.strip()
        self.pointer = (0, 0)
        self.key("Escape")  # GNOME starts in the overview
        time.sleep(1)

    def remote(self, method, signature=None, *args):
        self.call("org.gnome.Mutter.RemoteDesktop", self.session, "org.gnome.Mutter.RemoteDesktop.Session", method,
                  self.GLib.Variant(signature, args) if signature else None)

    def key(self, name):
        keysym = {"Escape": 0xFF1B}[name]
        for pressed in (True, False):
            self.remote("NotifyKeyboardKeysym", "(ub)", keysym, pressed)

    def stop(self):
        try:
            self.remote("Stop")
        except Exception:  # noqa: BLE001 - the shell may already be gone
            pass
        self.shell.terminate()
        try:
            self.shell.wait(20)
        except subprocess.TimeoutExpired:
            self.shell.kill()
            self.shell.wait()
        self.system_bus.terminate()
        self.system_bus.wait(10)
        for log in self.logs:
            log.close()

    def panel_strip(self):
        return 0, 0, self.WIDTH, 32

    def grab(self, x=0, y=0, w=None, h=None):
        w, h = w or self.WIDTH, h or self.HEIGHT
        path = os.path.join(self.home.root, "grab.png")
        self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                  "ScreenshotArea", self.GLib.Variant("(iiiibs)", (x, y, w, h, False, path)), timeout_ms=15000)
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
        assert len(raw) == w * h * 3, (len(raw), w, h)
        return raw

    def save(self, path):
        self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                  "Screenshot", self.GLib.Variant("(bbs)", (True, False, path)), timeout_ms=15000)

    def move(self, x, y):
        # Relative motion needs no screen-cast stream: into the corner, then
        # out in small steps (a long jump is cut short).
        self.remote("NotifyPointerMotionRelative", "(dd)", -5000.0, -5000.0)
        steps = max(1, max(x, y) // 40)
        for _ in range(steps):
            self.remote("NotifyPointerMotionRelative", "(dd)", x / steps, y / steps)
        time.sleep(0.1)

    def click(self, x, y, button):
        if (x, y) != self.pointer:  # a double click must not wander
            self.move(x, y)
            self.pointer = (x, y)
        if button in (4, 5):
            self.remote("NotifyPointerAxisDiscrete", "(ui)", 0, -1 if button == 4 else 1)
            return
        code = {1: self.BTN_LEFT, 3: self.BTN_RIGHT}[button]
        for pressed in (True, False):
            self.remote("NotifyPointerButton", "(ib)", code, pressed)
            time.sleep(0.05)

    def park_pointer(self):
        self.move(self.WIDTH // 2, self.HEIGHT - 40)
        self.pointer = (self.WIDTH // 2, self.HEIGHT - 40)
        return self.WIDTH // 2, self.HEIGHT - 40

    def dismiss_menu(self):
        self.key("Escape")
        self.park_pointer()

    def close(self, window):
        # It opens centred in the work area, clear of the top bar: left open.
        return False

    def windows(self):
        found = []
        try:
            listed = self.call("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect",
                               "org.gnome.Shell.Introspect", "GetWindows")[0]
        except self.GLib.Error as error:
            return [{"id": None, "title": f"(window list refused: {error.message})", "app_id": None}]
        for window, props in listed.items():
            found.append({"id": window, "title": props.get("title"),
                          "app_id": props.get("wm-class") or props.get("app-id"), "shell_app": props.get("app-id")})
        return found


HOSTS = {"gnome": Gnome, "waybar": Sway, "plasma-light": lambda: Plasma(False), "plasma-dark": lambda: Plasma(True),
         "lxqt": Lxqt, "lxqt-light": lambda: Lxqt("lxqt-light", "Clearlooks", "breeze"),
         "lxqt-dark": lambda: Lxqt("lxqt-dark", "debian", "Papirus-Dark")}


# --- the walk-through ----------------------------------------------------------------

class Walk:
    def __init__(self, host):
        self.host = host
        self.results = {}
        self.failed = []

    def note(self, key, value, ok=True):
        self.results[key] = value
        print(f"{self.host.name}: {key}: {value}{'' if ok else '  (FAILED)'}", file=sys.stderr, flush=True)
        if not ok:
            self.failed.append(key)

    def shot(self, name):
        path = os.path.join(SHOTS, f"{self.host.name}-{name}.png")
        self.host.save(path)
        return path

    def wait_for_rooms_in_layout(self, tray):
        def listed():
            try:
                speakers = tray.find("Speakers", menu=tray.entries())
            except AssertionError:
                return False
            return MICHAEL in [c["label"] for c in speakers["children"]]
        wait_for(listed, 30, interval=0.2, what="the layout to list the rooms")

    def stable_strip(self):
        x, y, w, h = self.host.panel_strip()
        last = [None]

        def same_twice():
            raw = self.host.grab(x, y, w, h)
            same, last[0] = raw == last[0], raw
            return same and raw
        return wait_for(same_twice, 30, interval=0.7, what="the panel to settle")

    def find_icon(self, tray):
        """Our icon among the panel's others: the part of the panel that
        changes when the icon goes from Speaker to Play (choosing a room),
        widened a little, searched again against its own surroundings."""
        x, y, w, h = self.host.panel_strip()
        before = self.stable_strip()
        tray.open_menu()
        tray.click("Speakers", MICHAEL)
        wait_for(lambda: tray.icon() == "play", 15, what="the Play icon")

        def changed():
            box = changed_box(before, self.stable_strip(), w, h)
            return box if box and box[2] <= 64 else None  # not the clock ticking over
        bx, by, bw, bh = wait_for(changed, 30, interval=0.5, what="the icon to change in the panel")
        # Widen to the icon's whole height and a little to each side.
        left, right = max(0, bx - 8), min(w, bx + bw + 8)
        after = self.stable_strip()
        region = crop(after, w, left, 0, right - left, h)
        found = find_icon_and_contrast(region, x + left, y, right - left, h)
        if found is None:
            raise AssertionError(f"no icon found where the panel changed: {(x + bx, y + by, bw, bh)}")
        return found

    def open_menu(self, icon, name):
        """Right-click the icon; the menu is what changed on screen above the
        panel, once it has stayed the same for three grabs in a row."""
        width, height = self.host.WIDTH, self.host.HEIGHT
        park = self.host.park_pointer()  # where dismiss_menu() leaves it
        # The pointer is in the pictures, and the icon lights up under it.
        ignored = [(park[0] - 24, park[1] - 24, 48, 48), (icon[0] - 8, icon[1] - 8, icon[2] + 16, icon[3] + 16)]
        before = blank(self.host.grab(), width, ignored)
        self.host.click(icon[0] + icon[2] // 2, icon[1] + icon[3] // 2, 3)
        seen, alike = None, 0

        def menu_box():
            box = changed_box(before, blank(self.host.grab(), width, ignored), width, height)
            return box if box and box[2] > 40 and box[3] > 40 else None  # not a pointer or a tooltip

        def settled():
            nonlocal seen, alike
            box = menu_box()
            alike = alike + 1 if box and box == seen else 0
            seen = box
            return alike >= 2 and seen
        box = wait_for(settled, 20, interval=0.3, what="the popup menu to open and settle")
        self.shot(name)
        self.host.dismiss_menu()
        wait_for(lambda: not menu_box(), 10, interval=0.3, what="the menu to close")
        return box

    def check_about(self):
        """The About window greets the user at every launch: its name as the
        desktop sees it; then it is closed, out of the panel's way."""
        host = self.host
        try:
            about = wait_for(lambda: [w for w in host.windows() if w["title"] == "Trellin"
                                      or (w["app_id"] or "").lower() == APP_ID], 30,
                             interval=0.5, what="the About window")
        except AssertionError:
            self.note("About window", f"not seen (windows: {host.windows()})", False)
            return
        time.sleep(2)  # let it draw for the screenshot
        self.shot("about")
        w = about[0]
        shell_app = f", the Shell's application {w['shell_app']!r}" if w.get("shell_app") else ""
        self.note("About window", f"title {w['title']!r}, app id / class {w['app_id']!r}{shell_app}",
                  w["title"] == "Trellin" and w["app_id"] == APP_ID)
        if host.close(w) is False:
            return  # left open, clear of the panel
        wait_for(lambda: not [v for v in host.windows() if v["title"] == w["title"]], 15, interval=0.3,
                 what="the About window to close")

    def run(self, home):
        host = self.host
        sim = Sim()
        tray = Tray(home)
        try:
            tray.wait_registered(30)
            self.check_about()
            self.wait_for_rooms_in_layout(tray)
            self.note("IconName", tray.prop("IconName"))
            self.note("IconThemePath", tray.prop("IconThemePath"))

            ip = sim.player(MICHAEL)["ip"]
            icon, ratio, background, colour, how = self.find_icon(tray)
            self.shot("panel")
            self.note("icon contrast", f"{hex_colour(colour)} on {hex_colour(background)}: {ratio:.2f}:1 ({how}), "
                      f"box {icon}", ratio >= 3.0)

            first = self.open_menu(icon, "first-menu")
            second = self.open_menu(icon, "second-menu")
            self.note("first menu", f"{first}, second {second}", first[3] == second[3] and first[3] > 150)

            start = int(sim.player(MICHAEL)["volume"])
            sim.clear_requests()
            centre = icon[0] + icon[2] // 2, icon[1] + icon[3] // 2
            for _ in range(getattr(host, "ACTIVATE_CLICKS", 1)):
                host.click(*centre, 1)
            try:
                wait_for(lambda: [r for r in sim.requests("Play") if r["player_ip"] == ip], 10,
                         what="Play at the speaker")
                self.note("left click", "Play reached the speaker")
            except AssertionError:
                actions = sorted({r.get("action") for r in sim.requests()})
                self.note("left click", f"no Play at the speaker (requests: {actions})", False)
            for _ in range(3):
                host.click(*centre, 4)
                time.sleep(0.3)  # let each notch's calls land apart in the log; not a check
            try:
                wait_for(lambda: int(sim.player(MICHAEL)["volume"]) >= start + 3, 10,
                         what=f"the volume to reach {start + 3}")
            except AssertionError:
                pass
            time.sleep(1.0)  # a host sending too much shows it by now
            end = int(sim.player(MICHAEL)["volume"])
            calls = [line.split("] ", 3)[-1] for line in tray.log().splitlines() if "Scroll(" in line]
            self.note("three notches up", f"{end - start:+d} ({len(calls)} Scroll calls: "
                      f"{'; '.join(calls[:8])})", end - start == 3)

        finally:
            tray.stop()
            sim.stop()


def main():
    name = sys.argv[1]
    host = HOSTS[name]()
    home = Home()
    home.env["TRELLIN_LOG"] = "debug"
    os.makedirs(SHOTS, exist_ok=True)
    walk = Walk(host)
    try:
        host.start(home)
        walk.run(home)
    except Exception as error:  # a host that cannot run is recorded, not hidden
        walk.note("walk-through stopped", f"{type(error).__name__}: {error}", False)
        try:
            walk.shot("stopped")
        except Exception:  # noqa: BLE001 - the display itself may be what failed
            pass
    finally:
        try:
            host.stop()
        finally:
            kept = os.environ.get("TRELLIN_HOST_LOGS")
            if kept:
                for log in glob.glob(home.path("*.log")) + glob.glob(home.path("*.stderr")):
                    shutil.copy(log, os.path.join(kept, f"{name}-{os.path.basename(log)}"))
            home.remove()
    print(f"{name}: screenshots in {SHOTS}; {'all checks passed' if not walk.failed else 'FAILED: ' + ', '.join(walk.failed)}",
          file=sys.stderr)
    return 1 if walk.failed else 0


if __name__ == "__main__":
    sys.exit(main())
