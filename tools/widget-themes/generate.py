#!/usr/bin/env python3
"""Draws the widget themes' image sheets and writes their frame tables.

For every theme this writes lua/resources/widget_theme_<name>.png (the sheet) and
lua/widget_theme_<name>_sheet.lua, the theme's sheet module. Every theme's sheet is laid out
alike, so their modules share one table of frame rectangles and names,
lua/widget_sheetLayout.lua.  Only the standard library is used; running it again reproduces
the files byte for byte.

    python3 tools/widget-themes/generate.py [REPOSITORY]
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4  # supersampling per axis for anti-aliased edges


# ----------------------------------------------------------------------------
# Pictures: RGBA with straight alpha, channels 0..1.

class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def get(self, x, y):
        return self.px[y * self.w + x]

    def put(self, x, y, c):
        self.px[y * self.w + x] = list(c)

    def blend(self, x, y, colour, coverage):
        """Paints colour (r, g, b, a) over the pixel with the given coverage."""
        a = colour[3] * coverage
        if a <= 0.0:
            return
        d = self.px[y * self.w + x]
        out_a = a + d[3] * (1.0 - a)
        if out_a <= 0.0:
            return
        for i in range(3):
            d[i] = (colour[i] * a + d[i] * d[3] * (1.0 - a)) / out_a
        d[3] = out_a

    def fill(self, inside, colour):
        """Paints colour where inside(x, y) holds; colour may be a function of (x, y)."""
        step = 1.0 / SAMPLES
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            hits += 1
                if hits:
                    c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                    self.blend(x, y, c, hits / float(SAMPLES * SAMPLES))

    def crop(self, x0, y0, w, h):
        out = Picture(w, h)
        for y in range(h):
            for x in range(w):
                out.put(x, y, self.get(x0 + x, y0 + y))
        return out

    def transposed(self):
        out = Picture(self.h, self.w)
        for y in range(self.h):
            for x in range(self.w):
                out.put(y, x, self.get(x, y))
        return out


# Shapes as inside-tests.

def rounded_rect(x0, y0, x1, y1, r):
    r = max(0.0, min(r, (x1 - x0) / 2.0, (y1 - y0) / 2.0))

    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, width):
    """A stroke of the given width from a to b with round ends."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= (width / 2.0) ** 2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def vertical_gradient(top, bottom, height):
    def colour(x, y):
        t = min(1.0, max(0.0, y / float(height)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))
    return colour


def rgb(r, g, b, a=1.0):
    return (r / 255.0, g / 255.0, b / 255.0, a)


def shade(c, f):
    """c lightened (f > 0) or darkened (f < 0) by the fraction f."""
    if f >= 0:
        return tuple(c[i] + (1.0 - c[i]) * f for i in range(3)) + (c[3],)
    return tuple(c[i] * (1.0 + f) for i in range(3)) + (c[3],)


# ----------------------------------------------------------------------------
# Themes: one palette each. 'raised' themes paint their surfaces with a soft gradient,
# the others flat.

THEMES = {
    "ios7": dict(accent=rgb(0, 122, 255), surface=rgb(255, 255, 255), surfaceOver=rgb(217, 232, 255),
                 track=rgb(183, 183, 183), line=rgb(0, 122, 255), handle=rgb(255, 255, 255),
                 bar=rgb(247, 247, 247), text=rgb(0, 0, 0), raised=False, radius=5, scrollBar=rgb(0, 0, 0, 0.5)),
    "ios": dict(accent=rgb(52, 120, 246), surface=rgb(246, 246, 246), surfaceOver=rgb(120, 160, 240),
                track=rgb(160, 160, 160), line=rgb(110, 110, 110), handle=rgb(250, 250, 250),
                bar=rgb(60, 60, 60), text=rgb(0, 0, 0), raised=True, radius=7, scrollBar=rgb(0, 0, 0, 0.5)),
    "android": dict(accent=rgb(255, 153, 0), surface=rgb(226, 226, 226), surfaceOver=rgb(255, 190, 80),
                    track=rgb(100, 100, 100), line=rgb(130, 130, 130), handle=rgb(240, 240, 240),
                    bar=rgb(40, 40, 40), text=rgb(0, 0, 0), raised=True, radius=4, scrollBar=rgb(80, 80, 80, 0.6)),
    "android_holo_dark": dict(accent=rgb(51, 181, 229), surface=rgb(66, 66, 66), surfaceOver=rgb(51, 181, 229),
                              track=rgb(110, 110, 110), line=rgb(90, 90, 90), handle=rgb(51, 181, 229),
                              bar=rgb(20, 20, 20), text=rgb(255, 255, 255), raised=False, radius=2,
                              scrollBar=rgb(255, 255, 255, 0.45)),
    "android_holo_light": dict(accent=rgb(51, 181, 229), surface=rgb(222, 222, 222), surfaceOver=rgb(51, 181, 229),
                               track=rgb(176, 176, 176), line=rgb(190, 190, 190), handle=rgb(51, 181, 229),
                               bar=rgb(238, 238, 238), text=rgb(0, 0, 0), raised=False, radius=2,
                               scrollBar=rgb(0, 0, 0, 0.4)),
}


def surface_paint(theme, colour, height):
    if theme["raised"]:
        return vertical_gradient(shade(colour, 0.35), shade(colour, -0.12), height)
    return colour


def panel(theme, w, h, fill, border, radius=None, border_width=1.0):
    """A rounded panel with a border."""
    p = Picture(w, h)
    r = theme["radius"] if radius is None else radius
    p.fill(rounded_rect(0, 0, w, h, r), border)
    p.fill(rounded_rect(border_width, border_width, w - border_width, h - border_width, max(0.0, r - border_width)),
           surface_paint(theme, fill, h))
    return p


def pill(w, h, colour, thickness):
    """A horizontal bar of the given thickness, centred vertically, with round ends."""
    p = Picture(w, h)
    top = (h - thickness) / 2.0
    p.fill(rounded_rect(0, top, w, top + thickness, thickness / 2.0), colour)
    return p


# ----------------------------------------------------------------------------
# Frames: name -> Picture, in a fixed order.

def slices(frames, names, picture, columns, rows):
    """Cuts picture at the given column and row edges; names run row by row."""
    i = 0
    for y0, y1 in zip(rows, rows[1:]):
        for x0, x1 in zip(columns, columns[1:]):
            frames.append((names[i], picture.crop(x0, y0, x1 - x0, y1 - y0)))
            i += 1


NINE = ["topLeft", "topMiddle", "topRight", "middleLeft", "middle", "middleRight",
        "bottomLeft", "bottomMiddle", "bottomRight"]


def draw_frames(theme):
    t = theme
    frames = []

    # Button: nine slices of 8 x 8, default and pressed.
    for suffix, fill in (("", t["surface"]), ("Over", t["surfaceOver"])):
        b = panel(t, 24, 24, fill, t["line"], radius=min(8, t["radius"] + 2))
        slices(frames, ["button_" + n + suffix for n in NINE], b, [0, 8, 16, 24], [0, 8, 16, 24])

    # Scroll bar: a rounded bar cut into top, middle and bottom.
    bar = Picture(5, 15)
    bar.fill(rounded_rect(0, 0, 5, 15, 2.5), t["scrollBar"])
    slices(frames, ["scrollBar_top", "scrollBar_middle", "scrollBar_bottom"], bar, [0, 5], [0, 5, 10, 15])

    # Slider: the track and the filled part, horizontal and vertical, and the handle.
    thickness = 4 if t["raised"] else 3
    track, filled = pill(30, 10, t["track"], thickness), pill(30, 10, t["accent"], thickness)
    frames.append(("slider_leftFill", filled.crop(0, 0, 10, 10)))
    frames.append(("slider_middle", track.crop(10, 0, 10, 10)))
    frames.append(("slider_right", track.crop(20, 0, 10, 10)))
    frames.append(("slider_fill", filled.crop(10, 0, 10, 10)))
    vtrack, vfilled = track.transposed(), filled.transposed()
    frames.append(("slider_top", vtrack.crop(0, 0, 10, 10)))
    frames.append(("slider_middleVertical", vtrack.crop(0, 10, 10, 10)))
    frames.append(("slider_bottomFill", vfilled.crop(0, 20, 10, 10)))
    frames.append(("slider_fillVertical", vfilled.crop(0, 10, 10, 10)))
    handle = Picture(28, 28)
    handle.fill(circle(14, 14, 13.5), shade(t["line"], -0.2) if t["handle"] == t["accent"] else rgb(0, 0, 0, 0.25))
    handle.fill(circle(14, 14, 12.5), surface_paint(t, t["handle"], 28))
    frames.append(("slider_handle", handle))

    # Switch: on and off tracks, the handle, radio buttons and check boxes.
    on = Picture(60, 30)
    on.fill(rounded_rect(0, 0, 60, 30, 15), t["accent"])
    off = Picture(60, 30)
    off.fill(rounded_rect(0, 0, 60, 30, 15), t["track"])
    off.fill(rounded_rect(1.5, 1.5, 58.5, 28.5, 13.5), surface_paint(t, t["surface"], 30))
    frames.append(("switch_onOffOn", on))
    frames.append(("switch_onOffOff", off))
    for name, fill in (("switch_handle", rgb(255, 255, 255)), ("switch_handleOver", rgb(225, 225, 225))):
        h = Picture(30, 30)
        h.fill(circle(15, 15, 14.5), rgb(0, 0, 0, 0.3))
        h.fill(circle(15, 15, 13.5), surface_paint(t, fill, 30))
        frames.append((name, h))
    radio_off = Picture(30, 30)
    radio_off.fill(ring(15, 15, 13, 2), t["track"])
    radio_on = Picture(30, 30)
    radio_on.fill(ring(15, 15, 13, 2), t["accent"])
    radio_on.fill(circle(15, 15, 7), t["accent"])
    frames.append(("switch_radioOff", radio_off))
    frames.append(("switch_radioOn", radio_on))
    box_off = Picture(30, 30)
    box_off.fill(rounded_rect(3, 3, 27, 27, 4), t["track"])
    box_off.fill(rounded_rect(5, 5, 25, 25, 2), t["surface"])
    box_on = Picture(30, 30)
    box_on.fill(rounded_rect(3, 3, 27, 27, 4), t["accent"])
    box_on.fill(union(segment(8, 15, 13, 21, 3.5), segment(13, 21, 22, 9, 3.5)), rgb(255, 255, 255))
    frames.append(("switch_checkboxOff", box_off))
    frames.append(("switch_checkboxOn", box_on))

    # Segmented control: left, middle and right segments, plain and selected, the divider.
    for suffix, fill in (("", t["surface"]), ("On", t["accent"])):
        s = panel(t, 36, 30, fill, t["accent"], radius=t["radius"])
        slices(frames, ["segmentedControl_left" + suffix, "segmentedControl_middle" + suffix,
                        "segmentedControl_right" + suffix], s, [0, 12, 24, 36], [0, 30])
    divider = Picture(1, 30)
    divider.fill(lambda x, y: True, t["accent"])
    frames.append(("segmentedControl_divider", divider))

    # Tab bar: background, the selected tab's highlight and a default icon.
    background = Picture(8, 52)
    background.fill(lambda x, y: True, surface_paint(t, t["bar"], 52))
    background.fill(lambda x, y: y < 1, t["line"])
    frames.append(("tabBar_background", background))
    highlight = Picture(24, 52)
    highlight.fill(rounded_rect(0, 2, 24, 50, 6), shade(t["accent"], 0.0)[:3] + (0.25,))
    slices(frames, ["tabBar_selectedLeft", "tabBar_selectedMiddle", "tabBar_selectedRight"], highlight,
           [0, 8, 16, 24], [0, 52])
    icon_off = Picture(32, 32)
    icon_off.fill(ring(16, 16, 12, 3), t["track"])
    icon_on = Picture(32, 32)
    icon_on.fill(circle(16, 16, 12), t["accent"])
    frames.append(("tabBar_iconDefault", icon_off))
    frames.append(("tabBar_iconOver", icon_on))

    # Stepper: minus and plus halves, with either end disabled or pressed.
    def stepper(minus_colour, plus_colour, active):
        p = Picture(96, 30)
        p.fill(rounded_rect(0, 0, 96, 30, t["radius"]), t["accent"])
        p.fill(rounded_rect(1, 1, 95, 29, max(0, t["radius"] - 1)), surface_paint(t, t["surface"], 30))
        if active == "minus":
            p.fill(rounded_rect(1, 1, 48, 29, max(0, t["radius"] - 1)), t["accent"])
            minus_colour = t["surface"]
        if active == "plus":
            p.fill(rounded_rect(48, 1, 95, 29, max(0, t["radius"] - 1)), t["accent"])
            plus_colour = t["surface"]
        p.fill(lambda x, y: 47.5 <= x <= 48.5, t["accent"])
        p.fill(segment(17, 15, 31, 15, 2.5), minus_colour)
        p.fill(union(segment(65, 15, 79, 15, 2.5), segment(72, 8, 72, 22, 2.5)), plus_colour)
        return p
    frames.append(("stepper_default", stepper(t["accent"], t["accent"], None)))
    frames.append(("stepper_noMinus", stepper(t["track"], t["accent"], None)))
    frames.append(("stepper_noPlus", stepper(t["accent"], t["track"], None)))
    frames.append(("stepper_minusActive", stepper(t["accent"], t["accent"], "minus")))
    frames.append(("stepper_plusActive", stepper(t["accent"], t["accent"], "plus")))

    # Spinner: twelve spokes fading round the circle.
    spinner = Picture(40, 40)
    for i in range(12):
        angle = i * math.pi / 6.0
        alpha = 0.2 + 0.8 * i / 11.0
        ax, ay = 20 + 9 * math.sin(angle), 20 - 9 * math.cos(angle)
        bx, by = 20 + 17 * math.sin(angle), 20 - 17 * math.cos(angle)
        spinner.fill(segment(ax, ay, bx, by, 3.5), t["accent"][:3] + (alpha,))
    frames.append(("spinner_spinner", spinner))

    # Progress view: the outer track and the inner fill, each cut into three.
    outer, inner = pill(30, 10, t["track"], 8), pill(30, 10, t["accent"], 8)
    slices(frames, ["progressView_leftOuter", "progressView_middleOuter", "progressView_rightOuter"], outer,
           [0, 10, 20, 30], [0, 10])
    slices(frames, ["progressView_leftFill", "progressView_middleFill", "progressView_rightFill"], inner,
           [0, 10, 20, 30], [0, 10])

    # Search field: a rounded field cut into edges and middle, the glass and the clear button.
    field = panel(t, 45, 30, rgb(255, 255, 255), t["track"], radius=min(15, t["radius"] * 3))
    slices(frames, ["searchField_leftEdge", "searchField_middle", "searchField_rightEdge"], field,
           [0, 15, 30, 45], [0, 30])
    glass = Picture(16, 16)
    glass.fill(union(ring(6.5, 6.5, 5.5, 1.8), segment(10.5, 10.5, 14.5, 14.5, 2.2)), t["track"])
    frames.append(("searchField_magnifyingGlass", glass))
    remove = Picture(16, 16)
    remove.fill(circle(8, 8, 7.5), t["track"])
    remove.fill(union(segment(5, 5, 11, 11, 1.8), segment(11, 5, 5, 11, 1.8)), rgb(255, 255, 255))
    frames.append(("searchField_remove", remove))

    # Picker wheel: background, the overlay (fading ends, the selection band's lines), separator.
    pb = Picture(8, 222)
    pb.fill(lambda x, y: True, t["surface"] if not t["raised"] else rgb(255, 255, 255))
    frames.append(("pickerWheel_background", pb))
    overlay = Picture(8, 222)
    base = t["surface"] if not t["raised"] else rgb(255, 255, 255)
    overlay.fill(lambda x, y: y < 91, lambda x, y: base[:3] + (0.75 * (1.0 - y / 91.0),))
    overlay.fill(lambda x, y: y > 131, lambda x, y: base[:3] + (0.75 * ((y - 131) / 91.0),))
    overlay.fill(lambda x, y: 90 <= y < 91 or 131 <= y < 132, t["line"])
    frames.append(("pickerWheel_overlay", overlay))
    separator = Picture(2, 222)
    separator.fill(lambda x, y: x < 1, t["track"])
    frames.append(("pickerWheel_separator", separator))
    return frames


# ----------------------------------------------------------------------------
# Packing and writing.

PAD = 1  # edge pixels repeated round each frame, so stretched frames do not bleed


def pack(frames, width=256):
    """Shelf packing in the frames' order; answers the positions and the sheet's size."""
    x = y = shelf = 0
    positions = []
    for name, p in frames:
        w, h = p.w + 2 * PAD, p.h + 2 * PAD
        if x + w > width:
            x, y, shelf = 0, y + shelf, 0
        positions.append((x + PAD, y + PAD))
        x += w
        shelf = max(shelf, h)
    height = y + shelf
    return positions, width, height


def compose(frames, positions, width, height):
    sheet = Picture(width, height)
    for (name, p), (x0, y0) in zip(frames, positions):
        for y in range(-PAD, p.h + PAD):
            for x in range(-PAD, p.w + PAD):
                sheet.put(x0 + x, y0 + y, p.get(min(max(x, 0), p.w - 1), min(max(y, 0), p.h - 1)))
    return sheet


def png_bytes(picture):
    raw = bytearray()
    for y in range(picture.h):
        raw.append(0)
        for x in range(picture.w):
            for v in picture.get(x, y):
                raw.append(int(round(min(1.0, max(0.0, v)) * 255)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", picture.w, picture.h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def layout_module(frames, positions, width, height):
    lines = [
        "-- Frame rectangles of the widget themes' image sheets (widget_theme_*.png), which are",
        "-- all laid out alike, and a frame's index by name.",
        "-- Written by tools/widget-themes/generate.py; run it again instead of editing.",
        "local sheet = {",
        "\tframes = {",
    ]
    for (frame, p), (x, y) in zip(frames, positions):
        lines.append("\t\t{ x = %d, y = %d, width = %d, height = %d }, -- %s" % (x, y, p.w, p.h, frame))
    lines += [
        "\t},",
        "\tsheetContentWidth = %d," % width,
        "\tsheetContentHeight = %d," % height,
        "}",
        "",
        "local frameIndex = {",
    ]
    for i, (frame, p) in enumerate(frames):
        lines.append("\t[\"%s\"] = %d," % (frame, i + 1))
    lines += [
        "}",
        "",
        "-- The layout is also the module's field sheet (sheet.frames), for games that read it.",
        "local M = { sheet = sheet }",
        "",
        "function M:getSheet()",
        "\treturn sheet",
        "end",
        "",
        "function M:getFrameIndex( name )",
        "\treturn frameIndex[name]",
        "end",
        "",
        "return M",
        "",
    ]
    return "\n".join(lines)


def sheet_module(name):
    return "\n".join([
        "-- Frame rectangles of the image sheet widget_theme_%s.png." % name,
        "-- Written by tools/widget-themes/generate.py; run it again instead of editing.",
        "return require( \"widget_sheetLayout\" )",
        "",
    ])


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    layout = None
    for name in sorted(THEMES):
        frames = draw_frames(THEMES[name])
        positions, width, height = pack(frames)
        module = layout_module(frames, positions, width, height)
        if layout is not None and module != layout:
            raise SystemExit("widget_theme_%s is not laid out like the other themes" % name)
        layout = module
        sheet = compose(frames, positions, width, height)
        with open(os.path.join(root, "lua", "resources", "widget_theme_%s.png" % name), "wb") as f:
            f.write(png_bytes(sheet))
        with open(os.path.join(root, "lua", "widget_theme_%s_sheet.lua" % name), "w") as f:
            f.write(sheet_module(name))
        print("widget_theme_%s: %d frames, %d x %d" % (name, len(frames), width, height))
    with open(os.path.join(root, "lua", "widget_sheetLayout.lua"), "w") as f:
        f.write(layout)


if __name__ == "__main__":
    main()
