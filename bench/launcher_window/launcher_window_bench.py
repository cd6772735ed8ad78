#!/usr/bin/env python3
"""What the launcher's window costs the machine, in a virtual display with
Mesa's software OpenGL (the case of virtual machines and remote desktops):

  idle      processor time of the launcher (all its threads) over 10 s of
            idling, as a share of one core;
  hidden    the same with the window hidden (unmapped, as when minimised);
  build     a game build started from the window (Build Game) against the
            same build from tinlantern (tinlantern build), the median of a
            few rounds each: the window must not starve the compilers.

The product is installed from a build folder into a scratch folder and the
demo disc installed there first. Targets: idle at most 30 % of a core, the
build from the window at most 1.3 times the one from tinlantern. Absolute
figures depend on the machine's load, printed with them.

usage: launcher_window_bench.py --cmake CMAKE --build-dir DIR --image ISO [--rounds N] [--seconds S]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

TITLE = "Tin Lantern"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class Failure(Exception):
    pass


def note(text):
    if os.environ.get("TL_BENCH_VERBOSE"):
        print("[%s] %s" % (time.strftime("%H:%M:%S"), text), file=sys.stderr, flush=True)


def wait_for(predicate, timeout, what):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return
        time.sleep(0.02)
    raise Failure("timed out waiting for " + what)


def cpu_seconds(pid):
    """User and system time of a process and all its threads so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def load_average():
    return os.getloadavg()[0]


def xdotool(*args, check=True):
    return subprocess.run(["xdotool"] + [str(a) for a in args], check=check, capture_output=True, text=True)


def window_id():
    found = xdotool("search", "--sync", "--onlyvisible", "--name", "^%s$" % TITLE).stdout.split()
    if not found:
        raise Failure("the launcher's window did not appear")
    return found[0]


def press(key):
    """Held for a few frames, so that a frame sees it down, but shorter than
    the key repeat delay."""
    xdotool("keydown", key, "sleep", "0.2", "keyup", key)
    time.sleep(0.3)


def start_launcher(folder):
    env = dict(os.environ)
    for name in ("GGFQ_SCREENSHOT", "TL_LAUNCHER_DRAWING", "TL_LAUNCHER_CLOCK"):
        env.pop(name, None)
    note("starting the launcher")
    proc = subprocess.Popen([os.path.join(folder, "TinLantern-Launcher")], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = window_id()
    time.sleep(3.0)  # started up, fonts and textures made
    return proc, window


def stop_launcher(proc):
    # SDL turns SIGTERM into a quit, as closing the window does.
    note("stopping the launcher")
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def share_of_core(pid, seconds):
    before = cpu_seconds(pid)
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - before) / seconds


def idle_figures(folder, seconds):
    proc, window = start_launcher(folder)
    try:
        idle = share_of_core(proc.pid, seconds)
        xdotool("windowunmap", "--sync", window)
        time.sleep(1.0)
        hidden = share_of_core(proc.pid, seconds)
        xdotool("windowmap", "--sync", window)
    finally:
        stop_launcher(proc)
    return idle, hidden


def build_finished(folder):
    """The game executable is back and the build log (written anew by each
    build) ends with its last line, "done: ..."."""
    log = os.path.join(folder, "build-kit", "work", "logs", "build.log")
    if not os.path.exists(os.path.join(folder, "TinLantern-Game")) or not os.path.exists(log):
        return False
    with open(log) as f:
        lines = f.read().splitlines()
    return bool(lines) and "] done: " in lines[-1]


def build_with_tinlantern(folder):
    note("tinlantern build")
    start = time.monotonic()
    rc = subprocess.run([os.path.join(folder, "tinlantern"), "build"], cwd=folder, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL).returncode
    if rc != 0:
        raise Failure("tinlantern build failed (%d)" % rc)
    return time.monotonic() - start


def build_from_window(folder):
    """Build Game chosen with the keys: the game is installed and its
    executable removed, so the focus rests on Select Disc and Build Game is
    the next entry down."""
    game = os.path.join(folder, "TinLantern-Game")
    work = os.path.join(folder, "build-kit", "work")
    for _ in range(3):
        if os.path.exists(game):
            os.remove(game)
        proc, window = start_launcher(folder)
        try:
            xdotool("windowfocus", "--sync", window)
            press("Down")
            start = time.monotonic()
            press("Return")
            try:
                wait_for(lambda: os.path.isdir(os.path.join(work, "recompiled")) or build_finished(folder), 10,
                         "the build to start")
            except Failure:
                note("Build Game did not start; again")
                continue
            wait_for(lambda: build_finished(folder), 600, "the build from the window")
            return time.monotonic() - start
        finally:
            stop_launcher(proc)
    raise Failure("Build Game could not be chosen with the keys")


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def run(args):
    root = tempfile.mkdtemp(prefix="tl-window-bench-")
    try:
        folder = os.path.join(root, "TinLantern")
        with open(os.path.join(root, "install.log"), "w") as log:
            if subprocess.run([args.cmake, "--install", args.build_dir, "--prefix", folder], stdout=log,
                              stderr=subprocess.STDOUT).returncode != 0:
                raise Failure("cmake --install failed (is everything built?)")
        if not os.path.exists(os.path.join(folder, "TinLantern-Launcher")):
            raise Failure("the build folder has no launcher")

        print("launcher window at 1024x640, Mesa software OpenGL, virtual display (load average %.2f)"
              % load_average())
        idle, hidden = idle_figures(folder, args.seconds)
        print("  idle, %d s:            %5.1f %% of a core  (target <= 30 %%)" % (args.seconds, idle))
        print("  hidden window:         %5.1f %% of a core" % hidden)
        print("  (the frames' own cost, cached against direct drawing, is launcher_frame_bench's)")

        if not os.path.exists(args.image):
            print("  build: skipped, no demo disc at %s (needs the PowerPC cross compiler)" % args.image)
            return 0
        rc = subprocess.run([os.path.join(folder, "tinlantern"), "install", args.image], cwd=folder,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        if rc != 0:
            raise Failure("tinlantern install of the demo disc failed (%d)" % rc)
        console, window = [], []
        for _ in range(args.rounds):
            console.append(build_with_tinlantern(folder))
            window.append(build_from_window(folder))
        c, w = median(console), median(window)
        print("  build, median of %d (load average %.2f):" % (args.rounds, load_average()))
        print("    from tinlantern:     %6.2f s  (%s)" % (c, ", ".join("%.2f" % x for x in console)))
        print("    from the window:     %6.2f s  (%s)" % (w, ", ".join("%.2f" % x for x in window)))
        print("    window / tinlantern: %6.2fx  (target <= 1.3x)" % (w / c))
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--image", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()
    # A display of our own, with Mesa's software renderer.
    if not os.environ.get("TL_WINDOW_BENCH_XVFB"):
        env = dict(os.environ, TL_WINDOW_BENCH_XVFB="1", LIBGL_ALWAYS_SOFTWARE="1", PYTHONDONTWRITEBYTECODE="1")
        return subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", sys.executable]
                              + sys.argv, env=env).returncode
    try:
        return run(args)
    except Failure as e:
        print("FAILED: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
