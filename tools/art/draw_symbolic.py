#!/usr/bin/env python3
"""Writes the tray's symbolic icons (one colour, filled paths only, on the same
44x44 design grid as draw_icons.cpp) that panels recolour in their own
foreground colour. Run by hand when the artwork changes, then commit the SVGs:

    tools/art/draw_symbolic.py <repository>/assets/icons/hicolor/scalable/status

Filled shapes only: GTK recolours a symbolic icon by forcing the fill of every
path, rect and circle, so strokes and masks would come out wrong.
"""
import math
import os
import sys

COLOUR = "#2e3436"  # GNOME's symbolic default; hosts replace it with their foreground
# The same glyphs for panels that draw an icon's own colours on a dark panel
# (lxqt-panel): GNOME's light symbolic colour, as Adwaita-dark draws it.
LIGHT = "#eeeeec"
C = (22.0, 22.0)


def f(v):
    return f"{v:.3f}".rstrip("0").rstrip(".")


def pt(p):
    return f"{f(p[0])} {f(p[1])}"


def polar(centre, radius, degrees):
    a = math.radians(degrees)
    return (centre[0] + radius * math.cos(a), centre[1] + radius * math.sin(a))


def circle(centre, r):
    x, y = centre
    return (f"M {pt((x + r, y))} A {f(r)} {f(r)} 0 0 1 {pt((x - r, y))} "
            f"A {f(r)} {f(r)} 0 0 1 {pt((x + r, y))} Z")


def rounded_rect(centre, half, r):
    x0, y0 = centre[0] - half[0], centre[1] - half[1]
    x1, y1 = centre[0] + half[0], centre[1] + half[1]
    a = f"A {f(r)} {f(r)} 0 0 1"
    return (f"M {pt((x0 + r, y0))} H {f(x1 - r)} {a} {pt((x1, y0 + r))} V {f(y1 - r)} {a} {pt((x1 - r, y1))} "
            f"H {f(x0 + r)} {a} {pt((x0, y1 - r))} V {f(y0 + r)} {a} {pt((x0 + r, y0))} Z")


def stadium(a, b, width):
    """A segment from a to b with round ends."""
    h = width / 2
    d = (b[0] - a[0], b[1] - a[1])
    n = math.hypot(*d)
    nx, ny = -d[1] / n * h, d[0] / n * h
    arc = f"A {f(h)} {f(h)} 0 0 1"
    return (f"M {pt((a[0] + nx, a[1] + ny))} L {pt((b[0] + nx, b[1] + ny))} {arc} {pt((b[0] - nx, b[1] - ny))} "
            f"L {pt((a[0] - nx, a[1] - ny))} {arc} {pt((a[0] + nx, a[1] + ny))} Z")


def rotate_half_turn(p):
    return (2 * C[0] - p[0], 2 * C[1] - p[1])


def cut_arc(radius, stroke, end, gap, flip):
    """The right-hand wave from angle -end (round cap) up to a straight cut
    `gap` away from the 45-degree slash; flip turns it half round."""
    h = stroke / 2
    outer, inner = radius + h, radius - h
    cut_outer = 45 - math.degrees(math.asin(gap / outer))
    cut_inner = 45 - math.degrees(math.asin(gap / inner))
    points = {
        "start": polar(C, outer, cut_outer),
        "outer_end": polar(C, outer, -end),
        "cap_mid": polar(polar(C, radius, -end), h, -end - 90),
        "inner_end": polar(C, inner, -end),
        "inner_cut": polar(C, inner, cut_inner),
    }
    if flip:
        points = {k: rotate_half_turn(v) for k, v in points.items()}
    return (f"M {pt(points['start'])} A {f(outer)} {f(outer)} 0 0 0 {pt(points['outer_end'])} "
            f"A {f(h)} {f(h)} 0 0 0 {pt(points['cap_mid'])} A {f(h)} {f(h)} 0 0 0 {pt(points['inner_end'])} "
            f"A {f(inner)} {f(inner)} 0 0 1 {pt(points['inner_cut'])} Z")


def offset_polygon(vertices, d):
    """A convex polygon (clockwise on screen) grown by d with round corners."""
    n = len(vertices)
    normals = []
    for i in range(n):
        a, b = vertices[i], vertices[(i + 1) % n]
        e = (b[0] - a[0], b[1] - a[1])
        length = math.hypot(*e)
        normals.append((e[1] / length, -e[0] / length))
    parts = []
    for i in range(n):
        a, b = vertices[i], vertices[(i + 1) % n]
        nx, ny = normals[i]
        start, end = (a[0] + nx * d, a[1] + ny * d), (b[0] + nx * d, b[1] + ny * d)
        nn = normals[(i + 1) % n]
        corner = (b[0] + nn[0] * d, b[1] + nn[1] * d)
        parts.append(("M " if i == 0 else "L ") + pt(start))
        parts.append(f"L {pt(end)} A {f(d)} {f(d)} 0 0 1 {pt(corner)}")
    return " ".join(parts) + " Z"


def svg(*paths, evenodd=False, colour=COLOUR):
    # Two recolouring conventions in one file: GTK forces the fill of every
    # path; KDE (KIconLoader, Plasma's tray) swaps the "current-color-scheme"
    # stylesheet for its own, which paths follow through class and
    # currentColor. Without it Plasma draws the default colour as it is,
    # dark on Breeze Dark's dark panel.
    rule = ' fill-rule="evenodd"' if evenodd else ""
    body = "\n".join(f'  <path class="ColorScheme-Text" style="fill:currentColor"{rule} d="{p}"/>'
                      for p in paths)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 44 44">\n'
            f'  <style type="text/css" id="current-color-scheme">.ColorScheme-Text {{ color:{colour}; }}</style>\n'
            f"{body}\n</svg>\n")


def symbolic_icons(colour):
    waves = [cut_arc(r, 3.2, 48, (3.4 + 2 * 2.4) / 2, flip) for r in (9.5, 16.0) for flip in (False, True)]
    return {
        "trellin-no-connection-symbolic": svg(*waves, stadium((8, 8), (36, 36), 3.4), circle(C, 4.0), colour=colour),
        "trellin-speaker-symbolic": svg(
            " ".join([rounded_rect(C, (14, 20), 6), rounded_rect(C, (11, 17), 3), circle((22, 12), 3.4),
                      circle((22, 28), 8.7), circle((22, 28), 5.7), circle((22, 28), 2.2)]), evenodd=True,
            colour=colour),
        "trellin-pause-symbolic": svg(rounded_rect((14.5, 22), (4.5, 14), 1.6),
                                      rounded_rect((29.5, 22), (4.5, 14), 1.6), colour=colour),
        "trellin-play-symbolic": svg(offset_polygon([(16, 10.5), (34.5, 22), (16, 33.5)], 1.8), colour=colour),
    }


def icons():
    """The symbolic icons, and their light twins "trellin-<state>-light"."""
    light = {name.removesuffix("-symbolic") + "-light": text for name, text in symbolic_icons(LIGHT).items()}
    return {**symbolic_icons(COLOUR), **light}


def main():
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} <output directory>", file=sys.stderr)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, text in icons().items():
        path = os.path.join(sys.argv[1], name + ".svg")
        with open(path, "w") as out:
            out.write(text)
        print("wrote", path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
