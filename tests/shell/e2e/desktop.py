"""What a person sees of the tray in a real panel: screenshots, the WCAG
contrast of the icon against the panel, the popup menu's window, real clicks
and wheel notches (xdotool). Used by test_xfce_panel.py and scripts/desktops.sh."""
import re
import subprocess
import time
from collections import Counter

from harness import wait_for


# --- colour ---------------------------------------------------------------------------

def relative_luminance(rgb):
    def channel(c):
        c = c / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_ratio(a, b):
    """The WCAG 2 contrast ratio of two sRGB colours, 1 to 21."""
    la, lb = sorted((relative_luminance(a), relative_luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def pixels(raw):
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def median_colour(colours):
    ordered = sorted(colours, key=relative_luminance)
    return ordered[len(ordered) // 2]


def icon_box(region, width, height, background, threshold=40):
    """The bounding box (x, y, w, h) of the pixels that differ from the
    background, inside a region of width x height raw RGB pixels."""
    xs, ys = [], []
    for i, colour in enumerate(pixels(region)):
        if sum(abs(a - b) for a, b in zip(colour, background)) > threshold:
            xs.append(i % width)
            ys.append(i // width)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def icon_contrast(panel_raw, panel_width, panel_height, box_raw):
    """The icon's contrast with the panel: the panel's median colour against
    the icon's colours that each cover at least 20 % of the icon's box, taking
    the one that contrasts most. Returns (ratio, background, icon colour)."""
    background = median_colour(pixels(panel_raw))
    counts = Counter(pixels(box_raw))
    total = sum(counts.values())
    covering = [colour for colour, n in counts.items() if n >= 0.2 * total and colour != background]
    if not covering:
        # Anti-aliased glyphs spread over shades: group them by closeness first.
        buckets = Counter()
        for colour, n in counts.items():
            buckets[tuple(c // 16 * 16 + 8 for c in colour)] += n
        covering = [colour for colour, n in buckets.items() if n >= 0.2 * total]
    best = max(covering, key=lambda c: contrast_ratio(c, background), default=background)
    return contrast_ratio(best, background), background, best


# --- the screen -----------------------------------------------------------------------

def screenshot_region(x, y, width, height):
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8",
                          "rgb:-"], check=True, capture_output=True).stdout
    assert len(raw) == width * height * 3, len(raw)
    return raw


def save_screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)


_GEOMETRY = re.compile(r'^\s+(0x[0-9a-f]+) (?:"[^"]*"|\(has no name\)).*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s')


def top_level_windows():
    """Every child of the root window: {id: (x, y, width, height)}."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in tree.splitlines():
        m = _GEOMETRY.match(line)
        if m:
            width, height, x, y = (int(v) for v in m.group(2, 3, 4, 5))
            found[m.group(1)] = (x, y, width, height)
    return found


def window_state(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    viewable = "Map State: IsViewable" in info
    override = "Override Redirect State: yes" in info
    return viewable, override


def viewable_popups():
    """Mapped override-redirect top-level windows (menus, tooltips): {id: (x, y, w, h)}."""
    found = {}
    for window, geometry in top_level_windows().items():
        viewable, override = window_state(window)
        if viewable and override and geometry[2] > 1 and geometry[3] > 1:
            found[window] = geometry
    return found


def wait_for_stable_popup(before, timeout=15.0, polls_alike=3):
    """The popup that opened since `before` was listed, once its geometry has
    stayed the same for `polls_alike` polls in a row: (id, (x, y, w, h))."""
    seen, alike = None, 0

    def settled():
        nonlocal seen, alike
        new = {w: g for w, g in viewable_popups().items() if w not in before or before[w] != g}
        # The tallest new one is the menu (a tooltip may come and go).
        current = max(new.items(), key=lambda item: item[1][3], default=None)
        if current is not None and current == seen:
            alike += 1
        else:
            seen, alike = current, 0
        return seen if alike >= polls_alike - 1 and seen else None

    return wait_for(settled, timeout, interval=0.15, what="the popup menu to open and settle")


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def click(x, y, button):
    xdotool("mousemove", x, y, "click", button)


def key(name):
    xdotool("key", name)
