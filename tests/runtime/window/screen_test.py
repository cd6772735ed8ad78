"""The game's window under a virtual display: a translated program that
enables the video interface, run as a game is run. One case per call:
  screenshot   GGFQ_SCREENSHOT writes the window's picture (640x480) with
               the program's colours where it drew them, and ends with 0
  fullscreen   --fullscreen: the picture is the screen's size, the 4:3
               picture centred between black bars
  alt_f4       Alt+F4 in the window ends the game with 0
  no_display   without a display: one line on standard error (and the same
               in game.log beside the game), the program runs to its end at
               once, exit 0
  start_error  a start-up error (a damaged main.dol) with a display: the line
               in game.log and a message box that holds the game until it is
               closed, then exit 1; without a display no box, exit 1 at once
  lock         while the game runs, it holds tinlantern.lock beside it
               shared: an exclusive lock is refused, a shared one granted;
               after it ends the exclusive one is granted
"""
import argparse
import fcntl
import os
import shutil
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


def find_window(name, p, seconds=30):
    """The first window titled `name` while the process `p` runs, or ""."""
    deadline = time.time() + seconds
    while time.time() < deadline and p.poll() is None:
        found = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.2)
    return ""


def find_box(title, p, seconds=30):
    """The id of a window titled `title` while the process `p` runs, or "".
    SDL's message box names itself in UTF-8 only, which xdotool's search
    does not read; xwininfo lists it."""
    deadline = time.time() + seconds
    while time.time() < deadline and p.poll() is None:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        for line in tree.splitlines():
            if '"%s"' % title in line:
                return line.split()[0]
        time.sleep(0.2)
    return ""


def game_copy(game, folder):
    """The game copied into a folder of its own (its log and lock go beside it)."""
    os.makedirs(folder)
    copy = os.path.join(folder, "TinLantern-Game")
    shutil.copy2(game, copy)
    return copy


def try_lock(path, mode):
    """True when flock grants `mode` on `path` at once (and lets go again)."""
    with open(path, "rb") as f:
        try:
            fcntl.flock(f, mode | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        fcntl.flock(f, fcntl.LOCK_UN)
        return True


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
            window = find_window("Gallant Gus: Far Quest", p)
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
            copy = game_copy(a.game, os.path.join(tmp, "game"))
            started = time.time()
            r = run([copy] + game[1:], env)
            check(r.returncode == 0, "exit %d, stderr: %s" % (r.returncode, r.stderr))
            check(r.stdout == "shown\n", "output %r" % r.stdout)
            lines = r.stderr.splitlines()
            check(len(lines) == 1 and "the game runs without a window" in lines[0], "stderr %r" % r.stderr)
            check(time.time() - started < 5, "600 frames took their time without a display")
            with open(os.path.join(tmp, "game", "game.log")) as f:
                logged = f.read()
            check(logged == r.stderr, "game.log %r, standard error %r" % (logged, r.stderr))
        elif a.case == "start_error":
            del env["GGFQ_SCREENSHOT"]
            copy = game_copy(a.game, os.path.join(tmp, "game"))
            data = os.path.join(tmp, "game_data")
            shutil.copytree(a.data, data)
            with open(os.path.join(data, "sys", "main.dol"), "wb") as f:
                f.write(b"\xff" * 64)
            log = os.path.join(tmp, "game", "game.log")
            # SDL's box on X now and then fails to open at all (the game then
            # ends with 1 at once, as without a display): up to three tries.
            for attempt in range(3):
                p = subprocess.Popen([copy, "--data", data], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
                box = find_box("Gallant Gus: Far Quest", p)
                if box:
                    break
                p.communicate()
            check(box != "", "no message box appeared (exit %s)" % p.poll())
            time.sleep(0.5)
            check(p.poll() is None, "the game ended while its box was shown")
            with open(log) as f:
                logged = f.read()
            check(logged.startswith("error: ") and "main.dol" in logged and logged.count("\n") == 1,
                  "game.log while the box is shown: %r" % logged)
            subprocess.run(["xdotool", "windowfocus", "--sync", box], capture_output=True)
            subprocess.run(["xdotool", "key", "--window", box, "Return"])
            try:
                out, err = p.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                check(False, "still running 10 s after the box was closed")
            check(p.returncode == 1, "exit %d after the box, stderr: %s" % (p.returncode, err))
            check(err == logged, "standard error %r, game.log %r" % (err, logged))
            # Without a display: no box, the same line, exit 1 at once.
            headless = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            r = run([copy, "--data", data], headless, timeout=20)
            check(r.returncode == 1 and r.stderr == logged, "without a display: exit %d, stderr %r" %
                  (r.returncode, r.stderr))
        elif a.case == "lock":
            del env["GGFQ_SCREENSHOT"]
            copy = game_copy(a.game, os.path.join(tmp, "game"))
            lock = os.path.join(tmp, "game", "tinlantern.lock")
            p = subprocess.Popen([copy] + game[1:], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            window = find_window("Gallant Gus: Far Quest", p)
            check(window != "", "no window appeared")
            check(not try_lock(lock, fcntl.LOCK_EX), "an exclusive lock was granted while the game runs")
            check(try_lock(lock, fcntl.LOCK_SH), "a shared lock was refused while the game runs")
            subprocess.run(["xdotool", "windowfocus", "--sync", window])
            subprocess.run(["xdotool", "key", "--window", window, "alt+F4"])
            try:
                p.communicate(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                check(False, "still running 5 s after Alt+F4")
            check(try_lock(lock, fcntl.LOCK_EX), "the lock is still held after the game ended")
        else:
            check(False, "unknown case " + a.case)
    print("passed")


if __name__ == "__main__":
    main()
