#!/usr/bin/env python3
"""The demo game seen and steered from outside, the way a player meets it.
Each case starts the translated demo program (linked with the reference
runtime) on the extracted demo disc; all but no_display run inside a virtual
X display (CTest starts them under xvfb-run) and drive the window with
xdotool and xwin.

usage: game_test.py CASE --game EXE --data DIR --expected TXT [--xwin XWIN]
  no_display  without a display: the same lines as ever, one line on standard
              error about running without a window, exit 0 once the idle
              time (counted in video frames) has passed
  screenshot  GGFQ_SCREENSHOT: the picture's size and the scene's colours in
              their regions; the lines and exit 0
  steer       an arrow key held moves the lantern (the two pictures differ
              where it was and where it is); a held key lights its button;
              Enter (Start) ends the game with 0
  fullscreen  --fullscreen: the window is the screen's size, the picture
              4:3 with black bars
  close       closing the window ends the game with 0; Escape before it is
              a game key and ends nothing
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import scene  # noqa: E402
from scene import Failure, Picture, check  # noqa: E402
from window_tools import run_case, wait_for  # noqa: E402,F401

ARGS = None


def game_env(extra=None, display=True):
    env = dict(os.environ)
    # In a sanitizer build the system's X and OpenGL libraries keep memory
    # until exit; that is not ours to report.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    env.pop("GGFQ_SCREENSHOT", None)
    if not display:
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
    env.update(extra or {})
    return env


def expected_lines():
    with open(ARGS.expected) as f:
        return f.read()


def start(root, args=(), env=None):
    out = open(os.path.join(root, "out.txt"), "wb")
    err = open(os.path.join(root, "err.txt"), "wb")
    return subprocess.Popen([ARGS.game, "--data", ARGS.data] + list(args), cwd=root, env=env or game_env(),
                            stdout=out, stderr=err)


def finish(proc, root, timeout, what):
    try:
        rc = proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise Failure("the game did not end within %d s after %s" % (timeout, what))
    with open(os.path.join(root, "out.txt")) as f:
        out = f.read()
    with open(os.path.join(root, "err.txt")) as f:
        err = f.read()
    check(rc == 0, "exit code %d after %s; standard error:\n%s" % (rc, what, err[-2000:]))
    check(out == expected_lines(), "after %s the game printed\n%s\nexpected\n%s" % (what, out, expected_lines()))
    return err


def xwin(*args, timeout=60):
    return subprocess.run([ARGS.xwin] + [str(a) for a in args], timeout=timeout).returncode


def wait_drawn(proc, attempts=6):
    """Waits for the game's window to show a picture. SDL may replace the
    window it first maps with another when the renderer is set up, so a
    watcher that found the first one looks again (by title)."""
    for _ in range(attempts):
        running(proc)
        try:
            if subprocess.run([ARGS.xwin, "drawn", scene.TITLE], timeout=5).returncode == 0:
                return
        except subprocess.TimeoutExpired:
            pass
    raise Failure("the game's window was never drawn")


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def press(key, hold=0.2):
    """A key held for a few frames, as a player presses it: the controller's
    state is sampled once a frame."""
    xdotool("keydown", key)
    time.sleep(hold)
    xdotool("keyup", key)


def grab(root, name):
    path = os.path.join(root, name + ".ppm")
    check(xwin("grab", scene.TITLE, path) == 0, "cannot grab the game's window")
    return Picture.load(path)


def running(proc):
    check(proc.poll() is None, "the game ended early (exit code %s)" % proc.returncode)


def stop(proc):
    if proc.poll() is None:
        proc.kill()
        proc.wait()


# --- cases --------------------------------------------------------------------

def case_no_display(root):
    began = time.time()
    proc = start(root, env=game_env(display=False))
    err = finish(proc, root, 120, "running without a display")
    lines = [line for line in err.splitlines() if line.strip()]
    check(len(lines) == 1 and "without a window" in lines[0],
          "standard error should be one line about running without a window:\n" + err)
    check(time.time() - began < 60, "the idle time was waited for in real time without a display")


def case_screenshot(root):
    shot = os.path.join(root, "shot.ppm")
    proc = start(root, env=game_env({"GGFQ_SCREENSHOT": shot}))
    finish(proc, root, 60, "the screenshot")
    picture = Picture.load(shot)
    check((picture.w, picture.h) == (640, 480), "a %dx%d picture, expected the default 640x480"
          % (picture.w, picture.h))
    scene.check_scene(picture)


def case_steer(root):
    proc = start(root)
    try:
        wait_drawn(proc)
        check(xwin("focus", scene.TITLE) == 0, "cannot give the game's window the keyboard")
        time.sleep(0.3)
        before = grab(root, "before")
        scene.check_scene(before)
        check(before.lantern() == (scene.LANTERN_START[0] + scene.GLASS[0], scene.LANTERN_START[1] + scene.GLASS[1]),
              "the lantern's glass is at %s before any key" % (before.lantern(),))

        # Right arrow = stick right at full tilt, X = the A button.
        xdotool("keydown", "Right")
        xdotool("keydown", "x")
        time.sleep(0.6)
        held = grab(root, "held")
        xdotool("keyup", "Right")
        xdotool("keyup", "x")
        running(proc)
        lit = held.share(scene.BUTTON_A_LIT, scene.BUTTON_A[0] + 1, scene.PANEL[0] + 1, scene.BUTTON_A[0] + 6,
                         scene.PANEL[1] - 1, step=1)
        check(lit >= 0.95, "the A button is not lit while X is held: its edge is %s"
              % (held.at(scene.BUTTON_A[0] + 2, scene.PANEL[0] + 2),))
        time.sleep(0.3)
        after = grab(root, "after")
        old = before.lantern()
        new = after.lantern()
        check(new is not None, "no lantern after the arrow key")
        check(new[0] >= old[0] + 20 and new[1] == old[1],
              "the lantern went from %s to %s with the right arrow held" % (old, new))
        gx, gy = old[0] + 10, old[1] + 10
        check(scene.near(after.at(gx, gy), scene.SKY),
              "where the lantern was the sky is not back: %s" % (after.at(gx, gy),))
        check(scene.near(after.at(new[0] + 10, new[1] + 10), scene.LANTERN_LIGHT) and
              not scene.near(before.at(new[0] + 10, new[1] + 10), scene.LANTERN_LIGHT),
              "the pictures do not differ where the lantern is now")
        released = after.share(scene.BUTTON_OFF, scene.BUTTON_A[0] + 1, scene.PANEL[0] + 1, scene.BUTTON_A[0] + 6,
                               scene.PANEL[1] - 1, step=1)
        check(released >= 0.95, "the A button stays lit after X was released")

        press("Return")  # Start
        finish(proc, root, 20, "Start")
    finally:
        stop(proc)


def case_fullscreen(root):
    proc = start(root, ["--fullscreen"])
    try:
        wait_for(lambda: proc.poll() is not None or xwin("exists", scene.TITLE) == 0, 30, "the game's window")
        running(proc)
        screen = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                                check=True).stdout.split()
        want = tuple(int(v) for v in screen)
        picture = None
        deadline = time.time() + 20
        while time.time() < deadline:
            picture = grab(root, "full")
            if (picture.w, picture.h) == want and scene.near(picture.at(320, 200), scene.SKY):
                break
            time.sleep(0.2)
        check((picture.w, picture.h) == want, "the full-screen window is %dx%d, the screen %dx%d"
              % (picture.w, picture.h, want[0], want[1]))
        scene.check_scene(picture)
        scene.check_bars(picture)
        check(xwin("close", scene.TITLE) == 0, "cannot close the game's window")
        finish(proc, root, 20, "closing the full-screen window")
    finally:
        stop(proc)


def case_close(root):
    proc = start(root)
    try:
        wait_drawn(proc)
        check(xwin("focus", scene.TITLE) == 0, "cannot give the game's window the keyboard")
        press("Escape")
        time.sleep(1.0)
        running(proc)
        check(xwin("close", scene.TITLE) == 0, "cannot close the game's window")
        finish(proc, root, 20, "closing the window")
    finally:
        stop(proc)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--game", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--expected", required=True)
    parser.add_argument("--xwin", default="")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder and print its path")
    ARGS = parser.parse_args()
    for name in ("game", "data", "expected", "xwin"):
        if getattr(ARGS, name):
            setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    return run_case(globals(), ARGS.case, "tl-game-", keep=ARGS.keep)


if __name__ == "__main__":
    sys.exit(main())
