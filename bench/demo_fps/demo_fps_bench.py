#!/usr/bin/env python3
"""The demo game's frame rate in a window: the program counts video frames
(it waits for each vertical retrace, draws, and ends after 1,199 frames,
20 s of NTSC, without input), so the time from its window appearing to its
exit, less that of a 60-frame run (GGFQ_SCREENSHOT), gives the frames it kept
up with per second, without the window's start and teardown. The reference is the
console's own rate, 59.94 frames a second, against the same run's clock.
Needs an X display; starts one with xvfb-run when none is set.

usage: demo_fps_bench.py --game EXE --data DIR --xwin XWIN [--runs N]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

TITLE = "Gallant Gus: Far Quest"
IDLE_FRAMES = 1199
SCREENSHOT_FRAMES = 60  # GGFQ_SCREENSHOT ends the game after this many frames
NTSC_RATE = 60000 / 1001


def one_run(args, screenshot=None):
    """Seconds from the window appearing to the game's exit: after its 1,199
    idle frames, or with `screenshot` after 60 frames."""
    env = dict(os.environ)
    env.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
    env.pop("GGFQ_SCREENSHOT", None)
    if screenshot:
        env["GGFQ_SCREENSHOT"] = screenshot
    proc = subprocess.Popen([args.game, "--data", args.data], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        deadline = time.time() + 30
        shown = None
        while time.time() < deadline and proc.poll() is None:
            if subprocess.run([args.xwin, "exists", TITLE]).returncode == 0:
                shown = time.perf_counter()
                break
            time.sleep(0.005)
        if shown is None:
            raise RuntimeError("the game's window never appeared: " + proc.stderr.read().decode(errors="replace"))
        proc.wait(timeout=120)
        ended = time.perf_counter()
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if proc.returncode != 0:
        raise RuntimeError("the game ended with %d" % proc.returncode)
    return ended - shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--xwin", required=True)
    parser.add_argument("--runs", type=int, default=2)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        xvfb = shutil.which("xvfb-run")
        if not xvfb:
            print("demo_fps_bench: no display and no xvfb-run", file=sys.stderr)
            return 1
        return subprocess.run([xvfb, "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", sys.executable]
                              + sys.argv).returncode
    # A whole run holds the window's start and teardown besides its frames; a
    # 60-frame run holds the same start and teardown, so the difference of
    # the two is the time of the frames in between alone.
    shot = os.path.join(os.environ.get("TMPDIR", "/tmp"), "demo_fps_bench_%d.ppm" % os.getpid())
    rates, raw = [], []
    try:
        for _ in range(args.runs):
            whole = one_run(args)
            short = one_run(args, shot)
            raw.append(IDLE_FRAMES / whole)
            rates.append((IDLE_FRAMES - SCREENSHOT_FRAMES) / max(whole - short, 1e-6))
    finally:
        if os.path.exists(shot):
            os.remove(shot)
    worst = min(rates)
    print("demo game: %s frames/s over %d runs of %d frames, start and teardown taken off (worst %.2f);"
          " with them: %s" % (", ".join("%.2f" % r for r in rates), args.runs, IDLE_FRAMES, worst,
                              ", ".join("%.2f" % r for r in raw)))
    print("demo game frame rate / NTSC 59.94: %.3f (holds the rate: %s)"
          % (worst / NTSC_RATE, "yes" if worst >= NTSC_RATE * 0.99 else "NO"))
    return 0 if worst >= NTSC_RATE * 0.99 else 1

if __name__ == "__main__":
    sys.exit(main())
