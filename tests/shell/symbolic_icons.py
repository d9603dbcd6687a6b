#!/usr/bin/env python3
"""The tray's symbolic icons carry both recolouring conventions, so every
panel draws them in its own foreground colour: GTK forces the fill of every
shape (so shapes are filled, never stroked), KDE swaps the SVG's
"current-color-scheme" stylesheet (so each shape takes its colour from the
ColorScheme-Text class through currentColor). Without the second, Plasma draws
the icons dark on Breeze Dark's dark panel.
Usage: symbolic_icons.py <repository>"""
import glob
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
SHAPES = {"path", "rect", "circle", "ellipse", "polygon", "polyline", "line"}
ICONS = sorted(glob.glob(os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else ".",
                                      "assets/icons/hicolor/scalable/status/trellin-*-symbolic.svg")))


class SymbolicIconsTest(unittest.TestCase):
    def test_the_four_states_are_there(self):
        self.assertEqual([os.path.basename(p) for p in ICONS],
                         [f"trellin-{n}-symbolic.svg" for n in ("no-connection", "pause", "play", "speaker")])

    def test_each_icon_follows_the_kde_colour_scheme_and_gtk_recolouring(self):
        for path in ICONS:
            with self.subTest(icon=os.path.basename(path)):
                root = ET.parse(path).getroot()
                styles = [s for s in root.iter(SVG + "style") if s.get("id") == "current-color-scheme"]
                self.assertEqual(len(styles), 1, "one current-color-scheme stylesheet")
                self.assertRegex(styles[0].text, r"\.ColorScheme-Text\s*\{\s*color:\s*#[0-9a-fA-F]{6};?\s*\}")
                shapes = [e for e in root.iter() if e.tag.removeprefix(SVG) in SHAPES]
                self.assertTrue(shapes)
                for shape in shapes:
                    self.assertEqual(shape.get("class"), "ColorScheme-Text")
                    style = dict(part.split(":", 1) for part in (shape.get("style") or "").split(";") if part)
                    self.assertEqual(style.get("fill"), "currentColor")
                    self.assertIsNone(shape.get("fill"), "no fixed colour beside the class's")
                    self.assertNotIn("stroke", shape.get("style") or "")
                    self.assertIsNone(shape.get("stroke"), "filled shapes only: GTK recolours fills")

    def test_each_has_a_light_twin_for_panels_that_draw_its_own_colours(self):
        # lxqt-panel draws the SVG's own colours: on its dark panels the
        # program names trellin-<state>-light instead.
        for path in ICONS:
            with self.subTest(icon=os.path.basename(path)):
                twin = path.removesuffix("-symbolic.svg") + "-light.svg"
                with open(path) as f, open(twin) as g:
                    dark, light = f.read(), g.read()
                self.assertEqual(re.sub(r"color:#[0-9a-fA-F]{6}", "color:#eeeeec", dark), light)


if __name__ == "__main__":
    unittest.main(verbosity=2)
