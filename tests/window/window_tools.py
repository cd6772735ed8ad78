"""Helpers shared by the scripts that drive the launcher from outside (the
window tests, the whole-product window test and the wine tests): failures,
waiting, the launcher's settings file, screenshots and running one case in a
scratch folder. The scripts put this folder on sys.path and import it."""
import os
import shutil
import sys
import tempfile
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout, what, interval=0.05):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


def read_settings(folder):
    """launcher.ini of an installation folder as a dict ({} without one)."""
    path = os.path.join(folder, "launcher.ini")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def read_ppm(path):
    """Width, height and RGB bytes of a binary (P6) PPM screenshot."""
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    check(len(parts) == 4 and parts[0] == b"P6", "not a P6 file: %r" % data[:20])
    w, h = (int(x) for x in parts[1].split(b" "))
    check(parts[2] == b"255", "maximum value is not 255")
    pixels = parts[3]
    check(len(pixels) == w * h * 3, "%d pixel bytes for %dx%d" % (len(pixels), w, h))
    return w, h, pixels


def run_case(cases, name, prefix, keep=False):
    """Runs cases["case_" + name] in a new scratch folder; the exit code: 0
    passed, 1 failed, 2 no such case. The folder is removed afterwards unless
    `keep`, when its path is printed."""
    case = cases.get("case_" + name)
    if case is None:
        print("unknown case " + name, file=sys.stderr)
        return 2
    root = tempfile.mkdtemp(prefix=prefix)
    try:
        case(root)
    except Failure as e:
        print("FAILED: %s" % e, file=sys.stderr)
        return 1
    finally:
        if keep:
            print("scratch folder: " + root, file=sys.stderr)
        else:
            shutil.rmtree(root, ignore_errors=True)
    print("passed: " + name)
    return 0
