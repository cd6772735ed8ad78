"""What the demo game's first picture must show, for the tests that look at
it (natively under Xvfb, and the Windows build under wine): the regions of
its 640x480 framebuffer and the colours the program paints there. The
picture may be any size: the framebuffer is scaled into it with its 4:3
shape kept and black bars around it."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "window"))
from window_tools import Failure, check, read_ppm  # noqa: E402,F401

TITLE = "Gallant Gus: Far Quest"
FB_W, FB_H = 640, 480

# The program's colours (8-bit RGB, before its conversion to YCbCr and the
# runtime's conversion back) and its layout.
SKY = (18, 22, 64)
GROUND = (34, 96, 44)
TEXT_INK = (250, 230, 150)
LANTERN_LIGHT = (255, 214, 90)
BUTTON_OFF = (48, 48, 58)
BUTTON_A_LIT = (40, 200, 90)
BLACK = (0, 0, 0)
HORIZON = 384
TEXT_BAND = (24, 38)            # rows of the line of text (7 font rows at twice the size)
LANTERN_START = (306, 308)      # top-left corner of the lantern, 28 x 36
GLASS = (4, 8, 20, 20)          # the lit glass inside it: x, y, w, h
PANEL = (418, 448)              # rows of the button row
BUTTON_A = (40, 72)             # columns of the first button (A)
# Two conversions with 8-bit rounding each: a few steps of difference.
TOLERANCE = 12


def distance(c, want):
    return sum((c[i] - want[i]) ** 2 for i in range(3))


def near(c, want, tolerance=TOLERANCE):
    return all(abs(c[i] - want[i]) <= tolerance for i in range(3))


class Picture:
    def __init__(self, w, h, pixels):
        self.w, self.h, self.pixels = w, h, pixels
        self.scale = min(w / FB_W, h / FB_H)
        self.left = (w - FB_W * self.scale) / 2
        self.top = (h - FB_H * self.scale) / 2

    @staticmethod
    def load(path):
        return Picture(*read_ppm(path))

    def at(self, x, y):
        """The picture's pixel at the centre of framebuffer pixel (x, y)."""
        px = min(self.w - 1, int(self.left + (x + 0.5) * self.scale))
        py = min(self.h - 1, int(self.top + (y + 0.5) * self.scale))
        i = (py * self.w + px) * 3
        return tuple(self.pixels[i:i + 3])

    def raw(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.pixels[i:i + 3])

    def share(self, colour, x0, y0, x1, y1, step=2, skip=None, match=None):
        """The share of framebuffer pixels near `colour` (or for which
        `match` holds) in [x0, x1) x [y0, y1)."""
        match = match or (lambda c: near(c, colour))
        hits = total = 0
        for y in range(y0, y1, step):
            for x in range(x0, x1, step):
                if skip and skip(x, y):
                    continue
                total += 1
                hits += match(self.at(x, y))
        check(total > 0, "an empty region")
        return hits / total

    def lantern(self):
        """Top-left corner of the lantern's glass in framebuffer pixels (the
        box of the glass-coloured pixels above the button row), or None."""
        xs, ys = [], []
        for y in range(TEXT_BAND[1] + 4, PANEL[0] - 4, 2):
            for x in range(0, FB_W, 2):
                if near(self.at(x, y), LANTERN_LIGHT):
                    xs.append(x)
                    ys.append(y)
        if len(xs) < 20:
            return None
        return min(xs), min(ys)


def in_lantern(corner):
    lx, ly = corner
    return lambda x, y: lx - 2 <= x < lx + 30 and ly - 2 <= y < ly + 38


def check_scene(picture, lantern_at=LANTERN_START):
    """The sky, the ground, the line of text, the lantern where it starts and
    the button row with no button pressed."""
    sky = picture.share(SKY, 0, TEXT_BAND[1] + 8, FB_W, HORIZON - 4, step=4, skip=in_lantern(lantern_at))
    check(sky >= 0.95, "only %.0f%% of the sky is the night sky's colour %s (a pixel there: %s)"
          % (100 * sky, SKY, picture.at(100, 200)))
    ground = picture.share(GROUND, 0, HORIZON + 2, FB_W, PANEL[0] - 4, step=4)
    check(ground >= 0.98, "only %.0f%% of the ground is green %s (a pixel there: %s)"
          % (100 * ground, GROUND, picture.at(100, 400)))
    # Scaled pictures blend the letters' edges into the sky: a pixel counts
    # as ink when it is nearer the ink's colour than the sky's.
    ink = picture.share(TEXT_INK, 40, TEXT_BAND[0], FB_W - 40, TEXT_BAND[1], step=1,
                        match=lambda c: distance(c, TEXT_INK) < distance(c, SKY))
    check(0.15 <= ink <= 0.7, "the line of text is missing: %.0f%% of its band is nearer the text's colour %s "
          "than the sky's" % (100 * ink, TEXT_INK))
    lx, ly = lantern_at
    gx, gy, gw, gh = GLASS
    glass = picture.share(LANTERN_LIGHT, lx + gx + 1, ly + gy + 1, lx + gx + gw - 1, ly + gy + gh - 1, step=1)
    check(glass >= 0.95, "the lantern's glass is not lit at %s: %.0f%% of it is %s (its centre: %s)"
          % (lantern_at, 100 * glass, LANTERN_LIGHT, picture.at(lx + 14, ly + 18)))
    off = picture.share(BUTTON_OFF, BUTTON_A[0] + 1, PANEL[0] + 1, BUTTON_A[0] + 6, PANEL[1] - 1, step=1)
    check(off >= 0.95, "the A button is not shown released (%s): its edge is %s"
          % (BUTTON_OFF, picture.at(BUTTON_A[0] + 2, PANEL[0] + 2)))


def check_bars(picture):
    """Black outside the framebuffer's 4:3 area (when the picture is wider or
    taller than 4:3)."""
    left = int(picture.left)
    top = int(picture.top)
    for x, y in ((0, picture.h // 2), (picture.w - 1, picture.h // 2), (picture.w // 2, 0),
                 (picture.w // 2, picture.h - 1)):
        inside = left <= x < picture.w - left and top <= y < picture.h - top
        if not inside:
            check(near(picture.raw(x, y), BLACK, 2), "the bar at (%d, %d) is %s, not black"
                  % (x, y, picture.raw(x, y)))
