#!/usr/bin/env python3
"""The whole product through the real launcher window, driven like a user:
the build is installed into a folder, the launcher is started there, the demo
disc's path is typed into the path field and confirmed with Enter, Install
Game is chosen with a click and the build runs, then Play starts the game:
its window appears and shows its picture, its output is compared with the
demo program's known text, and Enter (Start) ends it. Run under
xvfb-run with Mesa's software OpenGL (CTest does).

usage: window_pipeline_test.py --cmake CMAKE --build-dir DIR --image ISO
                               --expected TXT --xwin XWIN
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "window"))
from window_tools import Failure, check, read_ppm, read_settings, wait_for  # noqa: E402

TITLE = "Tin Lantern"
GAME_TITLE = "Gallant Gus: Far Quest"
BUTTON = (209, 107, 0)  # the GUI's button colour (the path row's Browse and Verify)


def path_row(shot):
    """Where to click: the path field and the Verify button, found in a
    screenshot of the same starting screen as the topmost row of the panel
    holding button-coloured pixels (Browse, then Verify at its right end)."""
    w, h, pixels = read_ppm(shot)

    def is_button(x, y):
        i = (y * w + x) * 3
        return all(abs(pixels[i + k] - BUTTON[k]) <= 6 for k in range(3))

    x0, x1 = int(0.46 * w) + 24, int(0.96 * w) - 24
    for y in range(int(0.15 * h), int(0.9 * h)):
        xs = [x for x in range(x0, x1) if is_button(x, y)]
        if len(xs) > 40:
            rows = [y]
            while rows[-1] + 1 < h and any(is_button(x, rows[-1] + 1) for x in xs):
                rows.append(rows[-1] + 1)
            mid_y = (rows[0] + rows[-1]) // 2
            field_x = (x0 + min(xs)) // 2
            verify_x = max(xs) - 10
            return field_x, verify_x, mid_y
    raise Failure("no path row with buttons in the panel")


def menu_entries(shot):
    """The vertical centres of the six menu entries: bands of rows holding the
    display face's colours (yellow to orange, or slate blue when disabled) in
    the menu column."""
    w, h, pixels = read_ppm(shot)

    def display_text(x, y):
        i = (y * w + x) * 3
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        return (r > 200 and g > 100 and b < 110) or (70 < r < 170 and 80 < g < 180 and b > 150)

    header = int(min(max(0.25 * h, 120), 210))
    bottom = int(h - min(max(0.075 * h, 36), 52) - 0.035 * h)
    bands = []
    for y in range(header, bottom):
        if any(display_text(x, y) for x in range(int(0.04 * w), int(0.45 * w), 2)):
            if bands and y - bands[-1][1] <= 8:
                bands[-1][1] = y
            else:
                bands.append([y, y])
    check(len(bands) == 6, "%d menu entries found, expected 6" % len(bands))
    return int(0.245 * w), [(a + b) // 2 for a, b in bands]


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def press(key, hold=0.25):
    # Shorter than the GUI's key-repeat delay, so one press is one action.
    xdotool("keydown", key)
    time.sleep(hold)
    xdotool("keyup", key)
    time.sleep(0.3)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--cmake", "--build-dir", "--image", "--expected", "--xwin"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    with open(args.expected) as f:
        expected = f.read()
    root = tempfile.mkdtemp(prefix="tl-window-pipeline-")
    proc = None
    try:
        folder = os.path.join(root, "TinLantern")
        with open(os.path.join(root, "install.log"), "w") as log:
            rc = subprocess.run([args.cmake, "--install", args.build_dir, "--prefix", folder], stdout=log,
                                stderr=subprocess.STDOUT).returncode
        check(rc == 0, "cmake --install failed")
        launcher = os.path.join(folder, "TinLantern-Launcher")
        check(os.path.isfile(launcher), "the installed folder has no launcher")

        env = dict(os.environ)
        # In a sanitizer build the system's OpenGL and X libraries keep memory
        # until exit; that is not ours to report.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        shot = os.path.join(root, "start.ppm")
        env["GGFQ_SCREENSHOT"] = shot
        check(subprocess.run([launcher], cwd=root, env=env, timeout=90).returncode == 0, "screenshot run failed")
        field_x, verify_x, row_y = path_row(shot)
        menu_x, entries = menu_entries(shot)
        check(not os.path.exists(os.path.join(folder, "launcher.ini")), "the screenshot run wrote settings")

        env.pop("GGFQ_SCREENSHOT")
        game_output = os.path.join(root, "game_output.txt")
        with open(game_output, "w") as out:
            proc = subprocess.Popen([launcher], cwd=root, env=env, stdout=out)
        check(subprocess.run([args.xwin, "drawn", TITLE], timeout=60).returncode == 0, "the window was never drawn")
        check(subprocess.run([args.xwin, "focus", TITLE], timeout=60).returncode == 0, "cannot focus the window")
        time.sleep(0.5)
        window = subprocess.run(["xdotool", "search", "--name", TITLE], capture_output=True, text=True,
                                check=True).stdout.split()[0]

        # Select Disc through the path field: click into it, type, Enter.
        xdotool("mousemove", "--window", window, field_x, row_y)
        xdotool("click", "1")
        time.sleep(0.3)
        xdotool("type", "--delay", "15", args.image)
        press("Return", hold=0.3)
        wait_for(lambda: read_settings(folder).get("rom_path") == args.image, 30, "the disc to be verified")
        settings = read_settings(folder)
        check(settings.get("installed") == "0", "installed before Install Game: %s" % settings)

        # Menu entries are chosen with the pointer: a click on an entry chooses
        # it (the first click may only take the keyboard away from the path
        # field, hence a second one when nothing started). Install Game is the
        # third entry, Play the first.
        def choose(entry, started, what):
            for _ in range(3):
                xdotool("mousemove", "--window", window, menu_x, entries[entry])
                time.sleep(0.3)
                xdotool("click", "1")
                try:
                    wait_for(started, 5, what)
                    return
                except Failure:
                    pass
            raise Failure("choosing the menu entry did not start " + what)

        # The files are copied into game_data.new and the game built from
        # them; both take their places together once the build succeeded.
        game_data = os.path.join(folder, "game_data")
        choose(2, lambda: os.path.isdir(game_data + ".new") or os.path.isdir(game_data), "Install Game")
        game = os.path.join(folder, "TinLantern-Game")
        wait_for(lambda: os.path.isfile(game), 240, "the game to be built")
        wait_for(lambda: read_settings(folder).get("installed") == "1", 30, "the game to be installed")
        check(os.path.isfile(os.path.join(game_data, "sys", "main.dol")), "no game_data/sys/main.dol")
        check(not os.path.exists(game_data + ".new"), "game_data.new left beside game_data")
        wait_for(lambda: not os.path.isdir(os.path.join(folder, "build-kit", "work", "obj")), 30,
                 "the build to finish")
        time.sleep(1.0)
        choose(0, lambda: proc.poll() is not None, "the game")
        rc = proc.wait(timeout=30)
        check(rc == 0, "launcher exit code %d" % rc)
        # SDL may replace the window it first maps when its renderer is set
        # up: a watcher that found the first one looks again.
        def game_drawn():
            try:
                return subprocess.run([args.xwin, "drawn", GAME_TITLE], timeout=5).returncode == 0
            except subprocess.TimeoutExpired:
                return False
        wait_for(game_drawn, 60, "the game's window to appear and show its picture")
        wait_for(lambda: open(game_output).read() == expected, 30, "the game's output")
        check(subprocess.run([args.xwin, "focus", GAME_TITLE], timeout=60).returncode == 0,
              "cannot give the game's window the keyboard")
        press("Return")  # Start
        wait_for(lambda: subprocess.run([args.xwin, "exists", GAME_TITLE]).returncode != 0, 30,
                 "the game to end on Start")
    except Failure as e:
        print("FAILED: %s" % e, file=sys.stderr)
        return 1
    finally:
        if proc is not None and proc.poll() is None:
            proc.kill()
            proc.wait()
        shutil.rmtree(root, ignore_errors=True)
    print("passed: from the disc image to the running game through the window")
    return 0


if __name__ == "__main__":
    sys.exit(main())
