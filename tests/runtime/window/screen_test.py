"""The game's window under a virtual display: a translated program that
enables the video interface, run as a game is run. One case per call:
  screenshot   GGFQ_SCREENSHOT writes the window's picture (640x480) with
               the program's colours where it drew them, and ends with 0
  fullscreen   --fullscreen: the picture is the screen's size, the 4:3
               picture centred between black bars
  alt_f4       Alt+F4 in the window ends the game with 0
  no_display   without a display: one line on standard error, the program
               runs to its end at once, exit 0
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    assert parts[0] == b"P6", parts[0]
    width, height = map(int, parts[1].split())
    assert parts[2] == b"255"
    pixels = parts[3]
    assert len(pixels) == width * height * 3
    return width, height, pixels


def pixel(image, x, y):
    width, _, pixels = image
    i = (y * width + x) * 3
    return tuple(pixels[i:i + 3])


def near(got, want, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(got, want))


def check(condition, message):
    if not condition:
        print("FAILED: " + message)
        sys.exit(1)


def run(args, env, timeout=60):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--game", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--screen", required=True, help="the virtual display's WIDTHxHEIGHT")
    a = parser.parse_args()
    game = [a.game, "--data", a.data]
    with tempfile.TemporaryDirectory() as tmp:
        shot = os.path.join(tmp, "shot.ppm")
        env = dict(os.environ, GGFQ_SCREENSHOT=shot)
        if a.case in ("screenshot", "fullscreen"):
            full = a.case == "fullscreen"
            r = run(game + (["--fullscreen"] if full else []), env)
            check(r.returncode == 0, "exit %d, stderr: %s" % (r.returncode, r.stderr))
            image = read_ppm(shot)
            w, h, _ = image
            if not full:
                check((w, h) == (640, 480), "picture %dx%d" % (w, h))
                x0, y0, scale = 0, 0, 1.0
            else:
                sw, sh = map(int, a.screen.split("x"))
                check((w, h) == (sw, sh), "picture %dx%d, screen %dx%d" % (w, h, sw, sh))
                scale = min(w / 640, h / 480)
                x0, y0 = int((w - 640 * scale) / 2), int((h - 480 * scale) / 2)
                if x0 > 2:
                    check(pixel(image, x0 // 2, h // 2) == (0, 0, 0), "no black bar at the side")
            at = lambda x, y: pixel(image, x0 + int(x * scale), y0 + int(y * scale))
            check(near(at(10, 10), (255, 255, 255)), "white corner: %s" % (at(10, 10),))
            check(near(at(400, 100), (255, 0, 0)), "red top: %s" % (at(400, 100),))
            check(near(at(400, 400), (0, 0, 255)), "blue bottom: %s" % (at(400, 400),))
        elif a.case == "alt_f4":
            del env["GGFQ_SCREENSHOT"]
            p = subprocess.Popen(game, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            window = ""
            deadline = time.time() + 30
            while not window and time.time() < deadline and p.poll() is None:
                window = subprocess.run(["xdotool", "search", "--name", "Gallant Gus: Far Quest"],
                                        capture_output=True, text=True).stdout.split()
                window = window[0] if window else ""
                time.sleep(0.2)
            check(window != "", "no window appeared")
            subprocess.run(["xdotool", "windowfocus", "--sync", window])
            subprocess.run(["xdotool", "key", "--window", window, "alt+F4"])
            try:
                out, err = p.communicate(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                check(False, "still running 5 s after Alt+F4")
            check(p.returncode == 0, "exit %d, stderr: %s" % (p.returncode, err))
            check(out == "", "output %r: it ran to its end instead" % out)
        elif a.case == "no_display":
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "GGFQ_SCREENSHOT"):
                env.pop(name, None)
            started = time.time()
            r = run(game, env)
            check(r.returncode == 0, "exit %d, stderr: %s" % (r.returncode, r.stderr))
            check(r.stdout == "shown\n", "output %r" % r.stdout)
            lines = r.stderr.splitlines()
            check(len(lines) == 1 and "the game runs without a window" in lines[0], "stderr %r" % r.stderr)
            check(time.time() - started < 5, "600 frames took their time without a display")
        else:
            check(False, "unknown case " + a.case)
    print("passed")


if __name__ == "__main__":
    main()
