"""Drives the real tray program the way a desktop does: a StatusNotifierWatcher
on a private session bus, an X display, the simulated household in a private
network namespace. Run by tests/shell/e2e/run.sh, never directly on a desktop.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BUILD = os.environ["TRELLIN_BUILD_DIR"]
SOURCE = os.environ["TRELLIN_SOURCE_DIR"]
SIM_CONTROL = "http://127.0.0.1:14000"
WATCHER = "org.kde.StatusNotifierWatcher"
APP_ID = "com.vexlo.trellin"  # the desktop file's name, the About window's class
ABOUT_NAME = APP_ID + ".About"  # the About companion's own bus name
TRAY_NAME = APP_ID  # owned by the one running tray

_bus = None


def bus():
    global _bus
    if _bus is None:
        _bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return _bus


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


# --- D-Bus -----------------------------------------------------------------------

def call(dest, path, iface, method, args=None, reply=None, timeout_ms=3000):
    result = bus().call_sync(dest, path, iface, method, args,
                             GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NO_AUTO_START, timeout_ms, None)
    return result.unpack() if result is not None else None


def get_property(dest, path, iface, name):
    return call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", (iface, name)))[0]


def name_has_owner(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (name,)))[0]


def name_owner_pid(name):
    """The process id of the name's owner, None when nobody owns it."""
    if not name_has_owner(name):
        return None
    try:
        return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0]
    except GLib.Error:
        return None


def registered_items():
    try:
        return get_property(WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisteredStatusNotifierItems")
    except GLib.Error:
        return []


# --- the tray's pictures -------------------------------------------------------------

TRAY_IMAGES = ("no_connection", "speaker", "pause", "play")
# The symbolic icons, and the light twins given to panels that draw an icon's
# own colours on a dark panel.
ICON_NAMES = {f"trellin-{name.replace('_', '-')}-{kind}": name for name in TRAY_IMAGES
              for kind in ("symbolic", "light")}
# The fallback pixmap: a dark glyph inside a light outline.
PIXMAP_GLYPH, PIXMAP_OUTLINE = (0x1C, 0x1F, 0x21), (0xF6, 0xF5, 0xF4)


# --- the simulated household ----------------------------------------------------------

class Sim:
    def __init__(self, household="demo.json"):
        self.log = open(os.path.join(tempfile.gettempdir(), "trellin-sim-e2e.log"), "w")
        self.proc = subprocess.Popen(
            [os.path.join(BUILD, "trellin-sim"), "--household",
             os.path.join(SOURCE, "tools", "sim", "households", household)],
            stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(self._up, what="trellin-sim's control interface")

    def _up(self):
        try:
            self.get("/state")
            return True
        except OSError:
            return False

    def get(self, path):
        with urllib.request.urlopen(SIM_CONTROL + path, timeout=5) as reply:
            return json.loads(reply.read() or b"null")

    def post(self, path, body=None):
        request = urllib.request.Request(SIM_CONTROL + path, data=json.dumps(body or {}).encode(),
                                         method="POST", headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=5) as reply:
            return reply.read()

    def requests(self, action=None):
        found = self.get("/requests")
        return [r for r in found if action is None or r.get("action") == action]

    def clear_requests(self):
        urllib.request.urlopen(urllib.request.Request(SIM_CONTROL + "/requests", method="DELETE"), timeout=5).read()

    def player(self, room):
        return next(p for p in self.get("/state")["players"] if p["room"] == room and p["ip"])

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()


# --- processes ------------------------------------------------------------------------

class Watcher:
    def __init__(self):
        self.proc = subprocess.Popen(["status-notifier-watcher"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        wait_for(lambda: name_has_owner(WATCHER), what="the StatusNotifierWatcher")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        wait_for(lambda: not name_has_owner(WATCHER), what="the watcher to leave")


class Notifications:
    """A stand-in notification server that records what it is sent."""

    NAME = "org.freedesktop.Notifications"

    def __init__(self, home):
        self.record = home.path("notifications.jsonl")
        server = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_server.py")
        self.proc = subprocess.Popen([sys.executable, server, self.record])
        wait_for(lambda: name_has_owner(self.NAME), what="the notification server")

    def notes(self):
        try:
            with open(self.record) as f:
                return [json.loads(line) for line in f]
        except OSError:
            return []

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class Home:
    """Temporary XDG folders: a test never touches the real home directory."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="trellin-e2e-")
        self.env = dict(os.environ)
        for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_DATA_HOME", "data"), ("HOME", "home")):
            os.makedirs(os.path.join(self.root, sub))
            self.env[var] = os.path.join(self.root, sub)
        self.env["NO_AT_BRIDGE"] = "1"  # no accessibility bus for the About window
        self.env["TRELLIN_LOG"] = "info"
        self.env["TRELLIN_LOG_STYLE"] = "never"

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def settings(self):
        try:
            with open(self.path("config", "trellin", "config.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Tray:
    """The tray program, and the view a panel has of it."""

    def __init__(self, home, extra_env=None):
        self.home = home
        env = dict(home.env)
        env.update(extra_env or {})
        self.stderr_path = home.path("trellin.stderr")
        self.stderr = open(self.stderr_path, "w")
        self.proc = subprocess.Popen([os.path.join(BUILD, "trellin")], env=env,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.name = f"org.kde.StatusNotifierItem-{self.proc.pid}-1"

    def log(self):
        with open(self.stderr_path) as f:
            return f.read()

    def wait_registered(self, timeout=8.0):
        return wait_for(lambda: any(self.name in item for item in registered_items()), timeout,
                        what=f"{self.name} to be registered with the watcher")

    def wait_on_bus(self):
        wait_for(lambda: name_has_owner(self.name), what="the tray item's bus name")

    # StatusNotifierItem
    def prop(self, name):
        return get_property(self.name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name)

    def item_call(self, method, args):
        return call(self.name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method, args)

    def activate(self):
        self.item_call("Activate", GLib.Variant("(ii)", (0, 0)))

    def context_menu(self):
        self.item_call("ContextMenu", GLib.Variant("(ii)", (0, 0)))

    def scroll(self, delta, orientation="vertical"):
        self.item_call("Scroll", GLib.Variant("(is)", (delta, orientation)))

    def scroll_as(self, host, delta, orientation="vertical"):
        """Scroll from a connection of a process named `host`: the shell picks
        each host's scroll rule by the caller's process name. Returns the
        connection, which keeps its identity: keep the name until the effect
        is seen, then close_as_host() it."""
        set_process_name(host)
        connection = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        connection.call_sync(self.name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll",
                             GLib.Variant("(is)", (delta, orientation)), None, Gio.DBusCallFlags.NO_AUTO_START,
                             3000, None)
        return connection

    @staticmethod
    def watcher_as(host):
        """A panel's watcher on a connection of a process named `host`: it owns
        the watcher's name (and answers nothing). Returns the connection; leave
        with close_as_host()."""
        set_process_name(host)
        connection = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                             GLib.Variant("(su)", (WATCHER, 4)), None, Gio.DBusCallFlags.NONE, 3000, None)
        return connection

    @staticmethod
    def close_as_host(connection):
        connection.close_sync(None)
        set_process_name(_OWN_NAME)

    def icon(self):
        """The tray image the item shows, by its themed icon's name."""
        return ICON_NAMES.get(self.prop("IconName"))

    def pixmap_colours(self):
        """The fallback pixmap: its size and the colours of its opaque pixels."""
        pixmaps = self.prop("IconPixmap")
        assert len(pixmaps) >= 1
        width, height, argb = pixmaps[0]
        opaque = {(argb[i + 1], argb[i + 2], argb[i + 3]) for i in range(0, len(argb), 4) if argb[i] == 0xFF}
        return width, height, opaque

    # dbusmenu
    def menu_call(self, method, args, reply=None):
        return call(self.name, "/MenuBar", "com.canonical.dbusmenu", method, args, reply)

    def about_to_show(self):
        return self.menu_call("AboutToShow", GLib.Variant("(i)", (0,)))

    def layout(self):
        revision, root = self.menu_call("GetLayout", GLib.Variant("(iias)", (0, -1, [])))
        return root

    def entries(self, root=None):
        """The layout as nested dicts: id, label (as the user reads it), props, children."""
        node = root if root is not None else self.layout()
        ident, props, children = node
        label = props.get("label", "").replace("__", "\0").replace("_", "").replace("\0", "_")
        return {"id": ident, "label": label, "props": props,
                "children": [self.entries(child) for child in children]}

    def find(self, *path, menu=None):
        node = menu or self.entries()
        for label in path:
            node = next((c for c in node["children"] if c["label"] == label), None)
            if node is None:
                raise AssertionError(f"no menu entry {path}")
        return node

    def click(self, *path, menu=None):
        entry = self.find(*path, menu=menu)
        self.menu_call("Event", GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("i", 0), 0)))
        return entry

    def open_menu(self):
        self.about_to_show()
        return self.entries()

    def stop(self, timeout=10):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.stderr.close()
        # The next copy may start only once the bus has seen this one go, and
        # its About companion: a companion still ending owns the About name,
        # and the next copy's companion would hand its window to it and exit.
        wait_for(lambda: name_owner_pid(TRAY_NAME) != self.proc.pid, what="the tray's name to be released")
        wait_for(lambda: not name_has_owner(ABOUT_NAME), 15, what="the About companion to end with the tray")
        return self.proc.returncode


_OWN_NAME = open("/proc/self/comm").read().strip()


def set_process_name(name):
    """What /proc/<pid>/comm shows for this process (its main thread)."""
    import ctypes

    libc = ctypes.CDLL(None)
    PR_SET_NAME = 15
    libc.prctl(PR_SET_NAME, name.encode()[:15], 0, 0, 0)


def children_named(parent, name):
    """Living children of `parent` called `name` (other tests may run their own)."""
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    stat = f.read()
                comm = stat[stat.index("(") + 1:stat.rindex(")")]
                state, ppid = stat[stat.rindex(")") + 2:].split()[:2]
                if comm == name and int(ppid) == parent and state != "Z":
                    found.append(int(pid))
            except (OSError, ValueError):
                pass
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def screenshot(x, y, width, height):
    """Raw RGB pixels of a screen region."""
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                          "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    assert len(raw) == width * height * 3, len(raw)
    return raw


def close_window(window):
    """What a window manager's close button does: WM_DELETE_WINDOW to the window."""
    import ctypes

    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    assert display, "no X display"
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XFlush(display)
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay(display)
