#!/usr/bin/env python3
"""Drives the real TinLantern-Launcher window. Run under xvfb-run with Mesa's
software OpenGL (CTest does): each case copies the launcher into a fresh
folder laid out like an installation and starts it from there.

usage: launcher_window_test.py CASE --launcher PATH --xwin PATH
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

from window_tools import Failure, check, read_ppm, read_settings, run_case, wait_for

TITLE = "Tin Lantern"
ARGS = None


# --- installation folder and the program ----------------------------------

def install(root, files=None):
    """A folder with the launcher and the given {relative path: text} files."""
    folder = os.path.join(root, "install")
    os.makedirs(folder)
    shutil.copy2(ARGS.launcher, os.path.join(folder, "TinLantern-Launcher"))
    for name, text in (files or {}).items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    return folder


def start(folder, cwd, screenshot=None, env_extra=None, zenity="#!/bin/sh\nexit 1\n"):
    # The desktop's file choosers are replaced: by default by ones that cancel
    # at once, so a stray Select Disc cannot block the window with a dialog.
    stubs = os.path.join(cwd, "stub-bin")
    os.makedirs(stubs, exist_ok=True)
    for chooser, script in (("zenity", zenity), ("kdialog", "#!/bin/sh\nexit 1\n")):
        path = os.path.join(stubs, chooser)
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)
    env = dict(os.environ)
    env["PATH"] = stubs + os.pathsep + env.get("PATH", "")
    # In a sanitizer build the system's OpenGL and X libraries, which are not
    # ours, keep memory until exit; the headless screen tests keep the leak
    # check for our own code.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    for name in ("GGFQ_SCREENSHOT", "TL_LAUNCHER_DRAWING", "TL_LAUNCHER_CLOCK"):
        env.pop(name, None)
    if screenshot is not None:
        env["GGFQ_SCREENSHOT"] = screenshot
    env.update(env_extra or {})
    return subprocess.Popen([os.path.join(folder, "TinLantern-Launcher"), "--ignored-argument"], cwd=cwd, env=env)


def finish(proc, timeout, what):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise Failure("the launcher did not end within %d s (%s)" % (timeout, what))


def xwin(*args, timeout=40):
    return subprocess.run([ARGS.xwin] + list(args), timeout=timeout).returncode


def press(key, hold=0.22):
    # Held for a few frames, so that a frame sees it down (a press and release
    # within one frame is lost), but shorter than the GUI's key-repeat delay
    # (0.275 s) for the arrows, which repeat. Enter, Space and Escape do not
    # repeat and are held longer.
    # One xdotool run, so that the start-up of a second one does not lengthen
    # the hold.
    subprocess.run(["xdotool", "keydown", key, "sleep", "%.2f" % hold, "keyup", key], check=True)
    time.sleep(0.3)


def ready_for_keys():
    check(xwin("drawn", TITLE) == 0, "the launcher's window was never drawn")
    check(xwin("focus", TITLE) == 0, "cannot focus the launcher's window")
    time.sleep(0.5)


# --- the screenshot --------------------------------------------------------

class Picture:
    def __init__(self, w, h, pixels):
        self.w, self.h, self.pixels = w, h, pixels

    def at(self, x, y):
        i = (int(y) * self.w + int(x)) * 3
        return tuple(self.pixels[i:i + 3])

    def count(self, x0, y0, x1, y1, test):
        return sum(1 for y in range(int(y0), int(y1)) for x in range(int(x0), int(x1)) if test(self.at(x, y)))

    def rows_with(self, x0, x1, y0, y1, test):
        return [y for y in range(int(y0), int(y1)) if any(test(self.at(x, y)) for x in range(int(x0), int(x1)))]


def layout(w, h):
    hh = min(max(0.25 * h, 120), 210)
    fh = min(max(0.075 * h, 36), 52)
    cb = h - fh - 0.035 * h
    return dict(hh=hh, fh=fh, cb=cb, menu=(0.04 * w, hh, 0.45 * w, cb), panel=(0.46 * w, hh, w - 0.04 * w, cb))


def dark_blue(p):  # the backdrop
    r, g, b = p
    return b > r + 8 and b >= g and max(p) < 120


def fancy_fill(p):  # normal and focused display text: yellow to orange
    r, g, b = p
    return r > 200 and g > 100 and b < 110


def fancy_disabled(p):  # disabled display text: lavender to slate blue
    r, g, b = p
    return 70 < r < 170 and 80 < g < 180 and b > 150


def orange(p):  # the panel's outline
    r, g, b = p
    return r > 120 and 40 < g < 150 and b < 60


def focused_fill(p):  # the top of the focused entry's letters: pale yellow
    r, g, b = p
    return r > 235 and g > 235 and b > 140


def menu_bands(picture):
    """Row ranges of the menu column that hold display text, top to bottom."""
    mx0, my0, mx1, my1 = layout(picture.w, picture.h)["menu"]
    rows = picture.rows_with(mx0, mx1, my0, my1, lambda p: fancy_fill(p) or fancy_disabled(p))
    bands = []
    for y in rows:
        if bands and y - bands[-1][1] <= 14:  # a label's rows, even split by a gap in its glow
            bands[-1][1] = y
        else:
            bands.append([y, y])
    return bands


def disabled_entries(picture):
    """The menu entries drawn in the disabled style, by index."""
    bands = menu_bands(picture)
    check(len(bands) == 6, "%d bands of menu text, expected 6: %s" % (len(bands), bands))
    mx0, _, mx1, _ = layout(picture.w, picture.h)["menu"]
    return [i for i, b in enumerate(bands) if picture.count(mx0, b[0], mx1, b[1] + 1, fancy_disabled) >
            picture.count(mx0, b[0], mx1, b[1] + 1, fancy_fill)]


def focused_entry(root):
    """The menu entry drawn in the focused style, from a picture of the window.
    The focused label glows and bobs: at some moments of that animation a
    short label shows little pale yellow, so a picture that shows no focused
    entry is taken again (a few times) before that counts as a failure."""
    shot = os.path.join(root, "grab.ppm")
    for attempt in range(3):
        check(xwin("grab", TITLE, shot) == 0, "cannot take a picture of the window")
        picture = Picture(*read_ppm(shot))
        bands = menu_bands(picture)
        check(len(bands) == 6, "%d bands of menu text, expected 6: %s" % (len(bands), bands))
        mx0, _, mx1, _ = layout(picture.w, picture.h)["menu"]
        counts = [picture.count(mx0, b[0], mx1, b[1] + 1, focused_fill) for b in bands]
        # Entries not focused have no pale yellow at all.
        focused = [i for i, n in enumerate(counts) if n > 8]
        if focused or attempt == 2:
            break
        time.sleep(0.15)
    check(len(focused) == 1, "%d entries drawn as focused (pale yellow pixels per entry: %s)" % (len(focused), counts))
    return focused[0]


def move_focus_to(root, target, key, disabled):
    """Presses `key` until the focus is on `target`. Under a slow software
    renderer a press can be lost or repeated, so the picture is checked after
    each press; the focus must never rest on a disabled entry."""
    for _ in range(8):
        entry = focused_entry(root)
        check(entry not in disabled, "the focus is on disabled entry %d" % entry)
        if entry == target:
            return
        press(key)
    raise Failure("the focus never reached entry %d" % target)


def press_until(key, done, what):
    """Enter and Space do not repeat: a press that a slow frame lost is
    repeated once the first one has visibly had no effect."""
    for _ in range(3):
        press(key, hold=1.2)
        try:
            wait_for(done, 5, what)
            return
        except Failure:
            pass
    raise Failure("timed out waiting for " + what)


def check_screen(picture, expected_size):
    w, h = picture.w, picture.h
    check((w, h) == expected_size, "drawable %dx%d, expected %dx%d" % ((w, h) + expected_size))
    lay = layout(w, h)

    # Rows run from top to bottom: the backdrop at the top, the grey footer at
    # the bottom.
    top = picture.at(0.45 * w, lay["fh"] * 0.5)
    bottom = picture.at(0.45 * w, h - lay["fh"] * 0.25)
    check(dark_blue(top), "top of the picture is not the dark backdrop: %s" % (top,))
    check(bottom[0] >= 20 and abs(bottom[0] - bottom[1]) < 12 and bottom[2] - bottom[0] < 40,
          "bottom of the picture is not the grey footer: %s" % (bottom,))
    check(dark_blue(picture.at(2, 2)), "the first pixel is not the backdrop: %s" % (picture.at(2, 2),))

    # The title in yellow and orange letters, centred in the header.
    title = picture.count(0.25 * w, 0.1 * lay["hh"], 0.75 * w, 0.8 * lay["hh"], fancy_fill)
    check(title > 1500, "no title in the header (%d title pixels)" % title)
    left = picture.count(0, 0.1 * lay["hh"], 0.2 * w, 0.8 * lay["hh"], fancy_fill)
    check(left == 0, "title pixels far left of the centre (%d)" % left)

    # Six menu entries (six bands of rows with display text in the column),
    # Play and Install Game disabled.
    check(disabled_entries(picture) == [0, 2],
          "expected Play and Install Game disabled, got entries %s" % disabled_entries(picture))

    # The panel: orange outline at its left and top edges, dark navy inside.
    px0, py0, px1, py1 = lay["panel"]
    mid_y = (py0 + py1) / 2
    check(picture.count(px0 - 2, mid_y, px0 + 3, mid_y + 1, orange) > 0, "no panel outline on the left")
    check(picture.count((px0 + px1) / 2, py0 - 2, (px0 + px1) / 2 + 1, py0 + 3, orange) > 0, "no panel outline on top")
    inside = picture.at(px0 + 8, mid_y)
    check(inside[2] > 35 and inside[0] < 25 and inside[1] < 30, "panel is not filled dark navy: %s" % (inside,))

    # The footer's "Enter" key cap is green.
    green = picture.count(18, h - lay["fh"], 18 + 0.56 * lay["fh"] * 2, h,
                          lambda p: p[1] > 110 and p[0] < 90 and p[2] < 110)
    check(green > 40, "no green Enter key in the footer (%d)" % green)


def largest_difference(a, b):
    check((a.w, a.h) == (b.w, b.h), "pictures of %dx%d and %dx%d" % (a.w, a.h, b.w, b.h))
    return max(abs(x - y) for x, y in zip(a.pixels, b.pixels))


def screenshot(folder, root, size, name, env_extra):
    shot = os.path.join(root, name + ".ppm")
    resizer = None
    if size != (1024, 640):
        resizer = subprocess.Popen([ARGS.xwin, "resize", TITLE, str(size[0]), str(size[1])])
    proc = start(folder, root, shot, env_extra)
    rc = finish(proc, 150, "screenshot")
    if resizer is not None:
        check(resizer.wait(timeout=30) == 0, "the window was not resized")
    check(rc == 0, "exit code %d" % rc)
    return shot


def screenshot_case(root, size):
    folder = install(root)
    # The animation held at one time, so that the launcher's picture (what
    # does not move kept in textures) can be set against the direct drawing
    # pixel by pixel.
    clock = {"TL_LAUNCHER_CLOCK": "2.75"}
    shot = screenshot(folder, root, size, "cached", clock)
    picture = Picture(*read_ppm(shot))
    if ARGS.keep:
        shutil.copy2(shot, ARGS.keep)
    check_screen(picture, size)
    direct = Picture(*read_ppm(screenshot(folder, root, size, "direct", dict(clock, TL_LAUNCHER_DRAWING="direct"))))
    difference = largest_difference(picture, direct)
    if difference > 2 and ARGS.keep:
        shutil.copy2(os.path.join(root, "direct.ppm"), ARGS.keep + ".direct.ppm")
    check(difference <= 2, "the picture differs from the direct drawing by %d in a channel" % difference)
    check(not os.path.exists(os.path.join(folder, "imgui.ini")) and not os.path.exists(os.path.join(root, "imgui.ini")),
          "a GUI layout file was written")
    check(not os.path.exists(os.path.join(folder, "launcher.ini")), "launcher.ini written without a change")


def case_screenshot_default(root):
    screenshot_case(root, (1024, 640))


def case_screenshot_min(root):
    screenshot_case(root, (860, 560))


def case_screenshot_missing_folder(root):
    folder = install(root)
    shot = os.path.join(root, "no-such-folder", "shot.ppm")
    rc = finish(start(folder, root, shot), 90, "screenshot into a missing folder")
    check(rc == 0, "exit code %d" % rc)
    check(not os.path.exists(os.path.dirname(shot)), "the missing folder was created")


def case_keys(root):
    folder = install(root)
    proc = start(folder, root)
    try:
        ready_for_keys()
        # Focus starts on Select Disc; Down skips the disabled Play and
        # Install Game entries.
        check(focused_entry(root) == 1, "the focus does not start on Select Disc")
        move_focus_to(root, 3, "Down", disabled=(0, 2))
        press_until("Return", lambda: read_settings(folder).get("fullscreen") == "1", "fullscreen=1 in launcher.ini")
        move_focus_to(root, 4, "Down", disabled=(0, 2))
        press_until("space", lambda: read_settings(folder).get("close_on_launch") == "0", "close_on_launch=0")
        check(read_settings(folder).get("fullscreen") == "1", "fullscreen changed by Close On Launch")
        # Escape with nothing running does nothing.
        press("Escape", hold=1.2)
        time.sleep(0.5)
        check(proc.poll() is None, "Escape ended the launcher")
        check(focused_entry(root) == 4, "Escape moved the focus")
        # Up from Select Disc wraps past the disabled Play to Quit, which ends
        # the program normally.
        move_focus_to(root, 1, "Up", disabled=(0, 2))
        move_focus_to(root, 5, "Up", disabled=(0, 2))
        press_until("Return", lambda: proc.poll() is not None, "the launcher to end after Quit")
        rc = finish(proc, 20, "Quit")
        check(rc == 0, "exit code %d after Quit" % rc)
        settings = read_settings(folder)
        check(settings.get("fullscreen") == "1" and settings.get("close_on_launch") == "0",
              "settings changed on the way to Quit: %s" % settings)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def case_close_during_build(root):
    pid_file = os.path.join(root, "recomp.pid")
    recomp = os.path.join(root, "slow-recomp.sh")
    with open(recomp, "w") as f:
        f.write("#!/bin/sh\necho $$ > '%s.tmp' && mv '%s.tmp' '%s'\nexec sleep 60\n" % (pid_file, pid_file, pid_file))
    os.chmod(recomp, 0o755)
    kit = ("recomp = %s\nsymbols =\ntoolchain_dir = kit:toolchain\ntoolchain_name = system C++ compiler\n"
           "toolchain_size_mb = 0\ntoolchain_url =\ntoolchain_sha256 =\ntoolchain_skip =\n"
           "compiler = /usr/bin/c++\ncompiler_flags =\ncxxflags = -std=c++20\nlink = {objs}\n" % recomp)
    settings = ("rom_path=%s\nrom_sha1=0000000000000000000000000000000000000000\ngame_id=GGFQ01\ninstalled=1\n"
                "close_on_launch=1\nfullscreen=0\n" % os.path.join(root, "missing.iso"))
    folder = install(root, {"build-kit/kit.ini": kit, "launcher.ini": settings,
                            "game_data/sys/main.dol": "not really a DOL"})
    proc = start(folder, root)
    try:
        ready_for_keys()
        # Installed without an executable: Play is disabled, Build Game is not.
        move_focus_to(root, 2, "Down", disabled=(0,))
        press_until("Return", lambda: os.path.exists(pid_file), "the build to start the recompiler")
        with open(pid_file) as f:
            child = int(f.read())
        check(xwin("close", TITLE) == 0, "cannot ask the window to close")
        rc = finish(proc, 30, "closing during a build")
        check(rc == 0, "exit code %d after closing during a build" % rc)
        try:
            os.kill(child, 0)
            alive = True
        except ProcessLookupError:
            alive = False
        if alive:
            os.kill(child, signal.SIGKILL)
        check(not alive, "the recompiler still runs after the launcher ended")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def grab(root, name):
    shot = os.path.join(root, name + ".ppm")
    check(xwin("grab", TITLE, shot) == 0, "cannot take a picture of the window")
    return Picture(*read_ppm(shot))


def check_still_drawing(root, what):
    """A later picture differs from a first one: the backdrop moves, so the
    frame loop runs (a slow software renderer may draw only a few frames a
    second, so a few seconds are allowed)."""
    first = grab(root, "first")
    for _ in range(10):
        time.sleep(0.3)
        later = grab(root, "later")
        if later.pixels != first.pixels:
            return later
    raise Failure("the window is not drawn any more " + what)


def waiting_chooser(marker, release, answer):
    """A zenity that says it is open (marker), waits for `release`, then
    answers `answer`."""
    return ("#!/bin/sh\ntouch '%s'\nwhile [ ! -e '%s' ]; do sleep 0.1; done\nprintf '%%s\\n' '%s'\n"
            % (marker, release, answer))


def case_chooser_keeps_drawing(root):
    folder = install(root)
    marker, release = os.path.join(root, "chooser-open"), os.path.join(root, "release")
    answer = os.path.join(root, "not a disc.iso")
    with open(answer, "wb") as f:
        f.write(b"\0" * 4096)
    proc = start(folder, root, zenity=waiting_chooser(marker, release, answer))
    try:
        ready_for_keys()
        check(focused_entry(root) == 1, "the focus does not start on Select Disc")
        press_until("Return", lambda: os.path.exists(marker), "the chooser to open")
        # The chooser is open: the window keeps being drawn, every menu entry
        # disabled.
        picture = check_still_drawing(root, "while the chooser is open")
        check(disabled_entries(picture) == list(range(6)),
              "menu entries enabled while the chooser is open: only %s disabled" % disabled_entries(picture))
        # Its answer is verified: not a disc, said in the error colour; the
        # menu works again.
        open(release, "w").close()
        px0, py0, px1, py1 = layout(picture.w, picture.h)["panel"]
        def error_shown():
            shot = grab(root, "answer")
            return shot.count(px0, py0, px1, py1, lambda p: p[0] > 200 and 80 < p[1] < 140 and 50 < p[2] < 110) > 30
        wait_for(error_shown, 20, "the chosen file's verification to fail")
        picture = grab(root, "after")
        check(disabled_entries(picture) == [0, 2], "the menu did not come back: entries %s disabled"
              % disabled_entries(picture))
        check(xwin("close", TITLE) == 0, "cannot ask the window to close")
        check(finish(proc, 30, "closing") == 0, "exit code not 0 after closing")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def stop_while_work_hangs(root, stop):
    """Work that cannot notice a cancel for a while (a verification held
    opening its image, by a shim in front of the system's open): closing the
    window, or SIGTERM, cancels it, and the window keeps being drawn until the
    work has stopped."""
    folder = install(root)
    image = os.path.join(root, "slow.iso")
    with open(image, "wb") as f:
        f.write(b"\0" * 4096)
    answered = os.path.join(root, "answered")
    env = {"LD_PRELOAD": ARGS.slow_open_shim, "TL_TEST_SLOW_OPEN": image,
           # The sanitizer's runtime lets the shim come first.
           "ASAN_OPTIONS": (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0:verify_asan_link_order=0")
           .lstrip(":")}
    proc = start(folder, root, env_extra=env,
                 zenity="#!/bin/sh\nprintf '%%s\\n' '%s'\ntouch '%s'\n" % (image, answered))
    try:
        ready_for_keys()
        press_until("Return", lambda: os.path.exists(answered), "the chooser to answer")
        time.sleep(1.0)  # the verification starts and is held opening the image
        stop(proc)
        time.sleep(1.0)
        check(proc.poll() is None, "the launcher ended before its work stopped")
        check_still_drawing(root, "while the work is being cancelled")
        # The image opens: the verification goes on, sees the cancel and
        # ends, and so does the launcher.
        open(image + ".go", "w").close()
        rc = finish(proc, 20, "the work to stop after the image opened")
        check(rc == 0, "exit code %d" % rc)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def case_close_while_work_hangs(root):
    stop_while_work_hangs(root, lambda proc: check(xwin("close", TITLE) == 0, "cannot ask the window to close"))


def case_sigterm_while_work_hangs(root):
    stop_while_work_hangs(root, lambda proc: proc.send_signal(signal.SIGTERM))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--xwin", required=True)
    parser.add_argument("--slow-open-shim", help="the shim that holds one file's opening (LD_PRELOAD)")
    parser.add_argument("--keep", help="copy the screenshot here")
    ARGS = parser.parse_args()
    return run_case(globals(), ARGS.case, "tl-window-")


if __name__ == "__main__":
    sys.exit(main())
