#!/usr/bin/env python3
"""The Windows build under wine, from the outside: each case runs the .exe
programs of an installation folder through wine, the way a Windows user runs
them. CTest runs this script natively; the script starts wine, the loopback
server and (for the window, through xvfb-run in CTest) the display itself.

usage: wine_test.py CASE --build-dir DIR [options]
  install      cmake --install into DIR/tests/windows/TinLantern; the layout;
               cpack -G ZIP lists the same paths
  screenshot   the launcher's window: GGFQ_SCREENSHOT gives the native
               window's picture (size, regions, colours)
  tinlantern   verify and install demo discs: the toolchain downloaded over
               WinHTTP and unpacked into a folder with non-ASCII letters,
               translation by dolxlate.exe, compile and link jobs of a
               stand-in compiler, play, and a failing compiler
  demo_game    the demo program translated by dolxlate.exe, compiled with the
               MinGW compiler and the installed kit's flags and runtime, run
               under wine without a display on the demo disc's extracted
               files: it prints the expected text and ends with 0
  demo_window  that game (made by demo_game) in a window under Xvfb:
               GGFQ_SCREENSHOT gives its picture with the scene's colours in
               their regions, the same text, exit code 0
  exception_probes
               the native build's translated exception and thread probes
               compiled with the MinGW compiler and this build's runtime
               libraries, run under wine: their lines equal the native
               programs' (or pass the native test's checks where they depend
               on time), and each program the runtime must stop exits with
               70 and the native program's one "ggfq: " line
"""
import argparse
import concurrent.futures
import glob
import hashlib
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "window"))
from window_tools import Failure, check, run_case  # noqa: E402
from game_data import write_game_data  # noqa: E402
ARGS = None

# Non-ASCII letters and blanks in every folder the programs are run from.
FOLDER_NAME = "Tin L\u00e4ntern \u00dcbung \u2713"


def installed_folder():
    return os.path.join(ARGS.build_dir, "tests", "windows", "TinLantern")


def program_files():
    return ["TinLantern-Launcher.exe", "tinlantern.exe", "discutil.exe", "known_dumps.txt",
            "build-kit/kit.ini", "build-kit/dolxlate.exe",
            "build-kit/runtime/include/ggfq/ppc_context.h", "build-kit/runtime/include/ggfq/recomp_hooks.h",
            "build-kit/runtime/lib/libggfq_main.a", "build-kit/runtime/lib/libggfq_runtime.a",
            "build-kit/runtime/lib/libgc_dol.a", "build-kit/runtime/lib/libtl_platform.a",
            "build-kit/runtime/lib/libggfq_display.a", "build-kit/runtime/lib/libSDL2.a"]


def wine_env(extra=None):
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1"  # a proxy of the machine must not see loopback requests
    env.update(extra or {})
    return env


def text(data):
    return data.decode("utf-8", "replace").replace("\r\n", "\n")


def wine(args, cwd, timeout=300, env=None):
    """Runs a Windows program; returns (exit code, stdout, stderr) as text."""
    proc = subprocess.run([ARGS.wine] + list(args), cwd=cwd, env=wine_env(env), capture_output=True, timeout=timeout)
    return proc.returncode, text(proc.stdout), text(proc.stderr)


def processes_mentioning(words):
    """Pids of the processes whose command line holds all `words` (wine shows
    a Windows program's command line as the process's own)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != os.getpid():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    cmdline = f.read()
                    if all(word.encode() in cmdline for word in words):
                        found.append(int(entry))
            except OSError:
                pass
    return found


def copy_installation(root):
    """A copy of the installed folder under a name with non-ASCII letters."""
    check(os.path.isfile(os.path.join(installed_folder(), "tinlantern.exe")),
          "no installation folder at %s (the windows_install test makes it)" % installed_folder())
    folder = os.path.join(root, FOLDER_NAME)
    shutil.copytree(installed_folder(), folder)
    return folder


def native_demo(name):
    check(ARGS.native_build, "no native build folder given (--native-build)")
    path = os.path.join(ARGS.native_build, "demo", name)
    check(os.path.exists(path), "the native build has no %s (build the demo_disc and demo_game_data targets there)"
          % path)
    return path


# --- installation folder and zip ------------------------------------------

def case_install(root):
    folder = installed_folder()
    shutil.rmtree(folder, ignore_errors=True)
    rc = subprocess.run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", folder],
                        capture_output=True).returncode
    check(rc == 0, "cmake --install failed (%d)" % rc)
    for name in program_files():
        check(os.path.isfile(os.path.join(folder, name)), "the installation folder lacks " + name)
    with open(os.path.join(folder, "build-kit", "kit.ini")) as f:
        kit = f.read()
    check("recomp = kit:dolxlate.exe" in kit, "build-kit/kit.ini is not the Windows kit")
    # Programs only: no DLL is needed next to them, and none was installed.
    check(not glob.glob(os.path.join(folder, "*.dll")), "DLLs in the installation folder")
    for exe in ("TinLantern-Launcher.exe", "tinlantern.exe", "discutil.exe", "build-kit/dolxlate.exe"):
        with open(os.path.join(folder, exe), "rb") as f:
            check(f.read(2) == b"MZ", exe + " is not a Windows program")

    pack = os.path.join(root, "pack")
    os.makedirs(pack)
    proc = subprocess.run([ARGS.cpack, "-G", "ZIP", "--config", os.path.join(ARGS.build_dir, "CPackConfig.cmake"),
                           "-B", pack], capture_output=True, cwd=pack)
    check(proc.returncode == 0, "cpack -G ZIP failed: %s" % proc.stderr.decode(errors="replace")[-2000:])
    zips = glob.glob(os.path.join(pack, "*.zip"))
    check(len(zips) == 1, "cpack made %d zip files" % len(zips))
    with zipfile.ZipFile(zips[0]) as z:
        names = z.namelist()
    tops = {n.split("/", 1)[0] for n in names}
    check(len(tops) == 1, "the zip has %d top folders: %s" % (len(tops), sorted(tops)))
    top = tops.pop()
    for name in program_files():
        check(top + "/" + name in names, "the zip lacks %s/%s" % (top, name))


# --- the launcher's window ---------------------------------------------------

def case_screenshot(root):
    import launcher_window_test as window  # the native window test's regions and colours

    folder = copy_installation(root)
    # A prefix of its own: wine's desktop process starts with the first program
    # of a prefix, and one started by a console test (no display) leaves the
    # prefix unable to open windows.
    prefix = os.path.join(os.path.abspath(ARGS.build_dir), ".wine-display")
    rc, _, err = wine([os.path.join(folder, "TinLantern-Launcher.exe"), "--ignored-argument"], cwd=root,
                      timeout=240, env={"GGFQ_SCREENSHOT": "shot.ppm", "WINEPREFIX": prefix})
    check(rc == 0, "exit code %d: %s" % (rc, err[-2000:]))
    picture = window.Picture(*window.read_ppm(os.path.join(root, "shot.ppm")))
    try:
        window.check_screen(picture, (1024, 640))
    except window.Failure as e:
        raise Failure("the Windows launcher's picture: %s" % e)
    for where in (folder, root):
        check(not os.path.exists(os.path.join(where, "imgui.ini")), "a GUI layout file was written")


# --- tinlantern: verify, install with a download, jobs, play ------------------

def start_server(served):
    server = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tests", "builder", "http_server.py"),
                               "--root", served, "--timeout", "600"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = (server.stdout.readline().decode().split() or [""])[0]
    check(port.isdigit(), "the loopback server did not start")
    return server, int(port)


def set_kit(folder, values):
    """Rewrites the installed Windows kit.ini with some of its values replaced."""
    path = os.path.join(folder, "build-kit", "kit.ini")
    with open(path) as f:
        lines = f.read().split("\n")
    for key, value in values.items():
        pattern = re.compile(r"^%s\s*=" % re.escape(key))
        hits = [i for i, line in enumerate(lines) if pattern.match(line)]
        check(len(hits) == 1, "kit.ini has %d lines for %s" % (len(hits), key))
        lines[hits[0]] = "%s = %s" % (key, value)
    with open(path, "w") as f:
        f.write("\n".join(lines))


def tinlantern(folder, *args, timeout=300):
    rc, out, err = wine([os.path.join(folder, "tinlantern.exe")] + list(args), cwd=folder, timeout=timeout)
    return rc, out, err


def case_tinlantern(root):
    folder = copy_installation(root)
    shutil.copy2(native_demo("known_dumps.txt"), os.path.join(folder, "known_dumps.txt"))

    # The toolchain: the stand-in compiler in one top folder, plus a folder
    # the kit's skip list leaves out.
    served = os.path.join(root, "served")
    os.makedirs(served)
    archive = os.path.join(served, "toolchain.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.write(ARGS.stand_in, "stand-in-toolchain/bin/x86_64-w64-mingw32-clang++.exe")
        z.writestr("stand-in-toolchain/share/doc/readme.txt", "left out by toolchain_skip\n")
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    server, port = start_server(served)
    try:
        set_kit(folder, {"toolchain_url": "http://127.0.0.1:%d/files/toolchain.zip" % port,
                         "toolchain_sha256": digest})

        rc, out, err = tinlantern(folder, "verify", native_demo("gallant_gus_demo.iso"))
        check(rc == 0 and "Verified" in out, "verify: exit code %d\n%s%s" % (rc, out, err))

        rc, out, err = tinlantern(folder, "install", native_demo("gallant_gus_demo.rvz"))
        check(rc == 0, "install: exit code %d\n%s%s" % (rc, out, err))
        toolchain = os.path.join(folder, "build-kit", "toolchain")
        check(os.path.isfile(os.path.join(toolchain, "bin", "x86_64-w64-mingw32-clang++.exe")),
              "the toolchain was not unpacked without its top folder")
        check(not os.path.exists(os.path.join(toolchain, "share")), "toolchain_skip was not applied")
        check(os.path.isfile(os.path.join(folder, "game_data", "sys", "main.dol")), "no game_data/sys/main.dol")
        with open(os.path.join(folder, "build-kit", "work", "logs", "build.log"), encoding="utf-8") as f:
            build_log = f.read()
        check(re.search(r"\] run: .*dolxlate\.exe .*main\.dol .* --no-comments\n", build_log) and
              re.search(r"\] compiling [2-9] files with", build_log),
              "the build log shows no translation and compile jobs:\n" + build_log)
        game = os.path.join(folder, "TinLantern-Game.exe")
        check(os.path.isfile(game), "no TinLantern-Game.exe after install")
        with open(ARGS.stand_in, "rb") as f, open(game, "rb") as g:
            check(f.read() == g.read(), "the game is not what the stand-in linker wrote")

        rc, out, err = tinlantern(folder, "play", "--fullscreen")
        check(rc == 0, "play: exit code %d\n%s%s" % (rc, out, err))
        words = out.strip().split(" ")
        check(words[:3] == ["stand-in", "game", "--data"] and words[-1] == "--fullscreen" and
              out.rstrip().endswith("game_data --fullscreen") and FOLDER_NAME in out,
              "the game was not started with --data and its folder: %r" % out)

        # A compiler that fails: the build fails, the previous game stays.
        with open(game, "rb") as f:
            before = f.read()
        set_kit(folder, {"compiler_flags": "--target=x86_64-w64-mingw32 --fail"})
        rc, out, err = tinlantern(folder, "build")
        check(rc == 1, "build with a failing compiler: exit code %d\n%s%s" % (rc, out, err))
        check(re.search(r"compiling \S+ failed; see ", out + err), "no compile failure reported: %s%s" % (out, err))
        # The job's output went to its log through the inherited handle.
        logs = glob.glob(os.path.join(folder, "build-kit", "work", "logs", "*"))
        check(any("failing as asked" in open(log, errors="replace").read() for log in logs),
              "the failing compiler's output is in none of the logs: %s" % logs)
        with open(game, "rb") as f:
            check(f.read() == before, "the previous game was changed by a failed build")

        # Ctrl-C while the compile jobs run, and tinlantern killed outright:
        # the jobs and the children they started end (the job objects close
        # with tinlantern), and the game stays.
        set_kit(folder, {"compiler_flags": "--target=x86_64-w64-mingw32 --slow"})
        recompiled = os.path.join(folder, "build-kit", "work", "recompiled")
        jobs = [os.path.basename(root), "clang++.exe"]
        for how in ("ctrl-c", "kill"):
            for leftover in glob.glob(os.path.join(recompiled, "*.pid")):
                os.remove(leftover)
            proc = subprocess.Popen([ARGS.wine, os.path.join(folder, "tinlantern.exe"), "build"], cwd=folder,
                                    env=wine_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                deadline = time.time() + 180
                while not glob.glob(os.path.join(recompiled, "*.child.pid")) and time.time() < deadline:
                    check(proc.poll() is None, "the build ended before a compile job started")
                    time.sleep(0.2)
                check(glob.glob(os.path.join(recompiled, "*.child.pid")), "no compile job started a child")
                check(processes_mentioning(jobs), "the running compile jobs cannot be seen in /proc")
                proc.send_signal(signal.SIGINT if how == "ctrl-c" else signal.SIGKILL)
                out, err = (text(b) for b in proc.communicate(timeout=60))
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            if how == "ctrl-c":
                check(proc.returncode == 1, "build after Ctrl-C: exit code %d\n%s%s" % (proc.returncode, out, err))
                check("cancelled" in (out + err).lower(), "no cancel reported: %s%s" % (out, err))
            deadline = time.time() + 10
            while processes_mentioning(jobs) and time.time() < deadline:
                time.sleep(0.2)
            survivors = processes_mentioning(jobs)
            for pid in survivors:
                os.kill(pid, signal.SIGKILL)
            check(not survivors, "%s: %d compile jobs or their children outlived the build" % (how, len(survivors)))
            with open(game, "rb") as f:
                check(f.read() == before, "%s: the previous game was changed by a stopped build" % how)
    finally:
        server.stdin.close()
        server.wait(timeout=30)


# --- the demo game built for Windows -----------------------------------------

def kit_values(path):
    values = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#") and "=" in line:
                key, value = line.split("=", 1)
                values[key.strip()] = value.strip()
    return values


def demo_game_folder():
    """Where demo_game leaves the game it built, with its game_data."""
    return os.path.join(ARGS.build_dir, "tests", "windows", "demo_game")


def expected_demo_text():
    with open(os.path.join(SOURCE, "demo", "expected_output.txt")) as f:
        return f.read()


def case_demo_game(root):
    folder = copy_installation(root)
    kit_dir = os.path.join(folder, "build-kit")
    kit = kit_values(os.path.join(kit_dir, "kit.ini"))
    expand = lambda text: [w.replace("kit:", kit_dir + "/") for w in text.split()]

    # The disc's files as an installation holds them: the program reads its
    # font from files/ through the disc interface.
    data = os.path.join(root, "game_data")
    shutil.copytree(native_demo("game_data"), data)
    check(os.path.isfile(os.path.join(data, "sys", "main.dol")), "the native demo game_data has no sys/main.dol")
    out_dir = os.path.join(root, "recompiled")
    os.makedirs(out_dir)
    rc, out, err = wine([os.path.join(kit_dir, "dolxlate.exe"), os.path.join(data, "sys", "main.dol"), out_dir,
                         "--no-comments"], cwd=root)
    check(rc == 0, "dolxlate.exe: exit code %d\n%s%s" % (rc, out, err))
    sources = sorted(glob.glob(os.path.join(out_dir, "*.cpp")))
    check(sources, "dolxlate.exe wrote no source files")

    # The kit's own compile and link lines, with the MinGW compiler in place
    # of the toolchain the kit would download.
    objects = [os.path.join(root, os.path.basename(source)[:-4] + ".o") for source in sources]

    def compile_one(job):
        source, obj = job
        return subprocess.run([ARGS.cxx] + expand(kit["cxxflags"]) + ["-I" + out_dir, "-c", source, "-o", obj],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        for proc in pool.map(compile_one, zip(sources, objects)):
            check(proc.returncode == 0, "compiling failed:\n" + proc.stdout.decode(errors="replace")[-3000:])
    exe = os.path.join(root, "TinLantern-Game.exe")
    link = [w for item in expand(kit["link"]) for w in (objects if item == "{objs}" else [item])]
    proc = subprocess.run([ARGS.cxx] + link + ["-o", exe], capture_output=True)
    check(proc.returncode == 0, "linking failed:\n" + proc.stderr.decode(errors="replace")[-3000:])

    # Without a display the game runs its video clock without waiting.
    headless = {"DISPLAY": "", "WAYLAND_DISPLAY": ""}
    rc, out, err = wine([exe, "--data", data], cwd=root, timeout=120, env=headless)
    check(rc == 0, "the game: exit code %d\n%s" % (rc, err[-2000:]))
    check(out == expected_demo_text(), "the game printed\n%s\nexpected\n%s" % (out, expected_demo_text()))

    kept = demo_game_folder()
    shutil.rmtree(kept, ignore_errors=True)
    os.makedirs(kept)
    shutil.copy2(exe, os.path.join(kept, "TinLantern-Game.exe"))
    shutil.copytree(data, os.path.join(kept, "game_data"))


def case_demo_window(root):
    sys.path.insert(0, os.path.join(SOURCE, "tests", "game"))
    import scene  # the native game tests' regions and colours

    kept = demo_game_folder()
    exe = os.path.join(kept, "TinLantern-Game.exe")
    check(os.path.isfile(exe), "no game at %s (the windows_demo_game test makes it)" % exe)
    # The display's own prefix, as for the launcher's window.
    prefix = os.path.join(os.path.abspath(ARGS.build_dir), ".wine-display")
    shot = os.path.join(root, "game.ppm")
    rc, out, err = wine([exe, "--data", os.path.join(kept, "game_data")], cwd=root, timeout=240,
                        env={"GGFQ_SCREENSHOT": shot, "WINEPREFIX": prefix})
    check(rc == 0, "the game in a window: exit code %d\n%s" % (rc, err[-2000:]))
    check(out == expected_demo_text(), "the game printed\n%s\nexpected\n%s" % (out, expected_demo_text()))
    check(os.path.isfile(shot), "the game wrote no screenshot")
    picture = scene.Picture.load(shot)
    check((picture.w, picture.h) == (640, 480), "a %dx%d picture, expected 640x480" % (picture.w, picture.h))
    try:
        scene.check_scene(picture)
    except scene.Failure as e:
        raise Failure("the Windows game's picture: %s" % e)


# --- the exception and thread probes built for Windows --------------------------

PROBES = ("exception_probe", "thread_probe", "context_probe", "bad_probe")
STOP_STATUS = 70
TICKS_PER_SECOND = 40500000.0
NTSC_FIELD_RATE = 60000.0 / 1001.0
RUN_SECONDS = 60


def native_probe(name):
    """The native build's translation of a probe (its _gen folder), its DOL
    and its native program."""
    check(ARGS.native_build, "no native build folder given (--native-build)")
    here = os.path.join(ARGS.native_build, "tests", "runtime", "exceptions")
    gen = os.path.join(here, name + "_gen")
    paths = {"sources": [os.path.join(gen, f) for f in ("funcs_000.cpp", "func_table.cpp")],
             "gen": gen, "dol": os.path.join(here, name + "_data", "sys", "main.dol"),
             "program": os.path.join(here, name)}
    for path in paths["sources"] + [paths["dol"], paths["program"]]:
        check(os.path.isfile(path), "the native build has no %s (build the runtime_exceptions target there)" % path)
    return paths


def bad_cases():
    """(name, number) of each program the native test expects a stop from,
    read from its table so that both run the same cases."""
    with open(os.path.join(SOURCE, "tests", "runtime", "exceptions", "exceptions_test.cpp")) as f:
        source = f.read()
    table = re.search(r"kBadCases\[\] = \{(.*?)\n\};", source, re.S)
    check(table, "no kBadCases table in exceptions_test.cpp")
    cases = [(name, int(number)) for name, number in re.findall(r'\{"(\w+)", (\d+),', table.group(1))]
    check(cases, "no case in exceptions_test.cpp's kBadCases")
    return cases


def probe_lines(out):
    """The "name value" lines of a probe's output; None for a name twice."""
    values = {}
    for line in out.split("\n"):
        words = line.split()
        if len(words) >= 2 and re.fullmatch(r"[0-9a-fA-F]{1,8}", words[1]):
            if words[0] in values:
                return None
            values[words[0]] = int(words[1], 16)
    return values


def timed_problems(name, got):
    """What is wrong with a line that depends on the host's time or on how
    many interrupts came before (resume markers), checked as the native test
    checks it; None when `name` is not such a line."""
    value = got[name]
    if name.endswith("_srr0"):
        return [] if value >= 0xF0000000 and value % 4 == 0 else ["%s 0x%08x is no resume marker" % (name, value)]
    # Preemption by a 100 us decrementer slice: under wine an interrupt may
    # come a slice or more late, so a thread can finish its work before it
    # is ever preempted and drop out of the round. The results must still be
    # right (compared exactly), and some thread must have been preempted.
    if name.startswith("preempt_resumed_"):
        resumed = sum(v for k, v in got.items() if k.startswith("preempt_resumed_"))
        return [] if resumed >= 1 else ["%s: no thread was ever preempted" % name]
    if name == "preempt_picks":
        picks = "%08x" % value
        good = value != 0 and set(picks) <= set("0123")
        return [] if good else ["preempt_picks %s: not picks among threads 1, 2, 3" % picks]
    if name == "vi_window_ticks":
        seconds = value / TICKS_PER_SECOND
        return [] if seconds >= 0.5 else ["vi_window_ticks: %.3f s, at least 0.5 s expected" % seconds]
    if name == "vi_frames":
        seconds = got.get("vi_window_ticks", 0) / TICKS_PER_SECOND
        least = math.floor(seconds * NTSC_FIELD_RATE) - 2
        return [] if value >= least else ["vi_frames: %d in %.3f s, at least %d expected" % (value, seconds, least)]
    return None


def without_lr(text):
    """A stop line without the LR it names: the register record a handler
    copies holds LR as the translated code last wrote it back, which depends
    on the compiler's choices and on the safe point the interrupt came at."""
    return re.sub(r"LR 0x[0-9A-F]{8}", "LR", text)


def compare_probe(name, native, windows):
    """The Windows program's run against the native program's: (status, out,
    err) each; a list of problems."""
    problems = []
    if native[0] != 0:
        return ["%s: the native program failed (%d): %s" % (name, native[0], native[2][-1000:])]
    if windows[0] != 0:
        return ["%s: exit code %d under wine\n%s%s" % (name, windows[0], windows[1][-2000:], windows[2][-2000:])]
    want, got = probe_lines(native[1]), probe_lines(windows[1])
    if want is None or got is None:
        return ["%s: a line printed twice" % name]
    for line in sorted(set(want) | set(got)):
        if line not in got or line not in want:
            problems.append("%s: the line %s is printed %s only" % (name, line, "natively" if line in want else
                                                                    "under wine"))
            continue
        timed = timed_problems(line, got)
        if timed is not None:
            problems += ["%s: %s" % (name, p) for p in timed]
        elif got[line] != want[line]:
            problems.append("%s: %s 0x%08x under wine, 0x%08x natively" % (name, line, got[line], want[line]))
    return problems


def run_native(program, data, cwd):
    try:
        proc = subprocess.run([program, "--data", data], cwd=cwd, capture_output=True, timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        return 124, "", "did not end within %d s" % RUN_SECONDS
    return proc.returncode, text(proc.stdout), text(proc.stderr)


def run_windows(program, data, cwd):
    try:
        return wine([program, "--data", data], cwd=cwd, timeout=RUN_SECONDS,
                    env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
    except subprocess.TimeoutExpired:
        return 124, "", "did not end within %d s under wine" % RUN_SECONDS


def case_exception_probes(root):
    probes = {name: native_probe(name) for name in PROBES}
    jobs = []
    for name, probe in probes.items():
        for source in probe["sources"]:
            jobs.append((name, source, os.path.join(root, "%s_%s.o" % (name, os.path.basename(source)[:-4]))))

    # As a game is built: the generated code at -O2 with wrap-around, linked
    # statically with the runtime's libraries (here without a display).
    def compile_one(job):
        name, source, obj = job
        return subprocess.run([ARGS.cxx, "-std=c++20", "-O2", "-fwrapv", "-w", "-I" + ARGS.runtime_include,
                               "-I" + probes[name]["gen"], "-c", source, "-o", obj],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def link_one(name):
        exe = os.path.join(root, name + ".exe")
        objects = [obj for probe, _, obj in jobs if probe == name]
        proc = subprocess.run([ARGS.cxx] + objects + ARGS.lib + ["-static", "-static-libgcc", "-static-libstdc++",
                                                                 "-Wl,--stack,16777216", "-o", exe],
                              capture_output=True)
        check(proc.returncode == 0, "linking %s failed:\n%s" % (name, proc.stderr.decode(errors="replace")[-3000:]))
        return exe

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        for proc in pool.map(compile_one, jobs):
            check(proc.returncode == 0, "compiling failed:\n" + proc.stdout.decode(errors="replace")[-3000:])
        programs = dict(zip(PROBES, pool.map(link_one, PROBES)))

    # Each run on its own data; the bad-input probe reads its case from the
    # game id's maker code.
    runs = [(name, name, "GQXE7W") for name in PROBES if name != "bad_probe"]
    runs += [("bad_probe", case, "GQXE%02d" % number) for case, number in bad_cases()]
    for name, label, game_id in runs:
        write_game_data(os.path.join(root, label), probes[name]["dol"], game_id)

    # One run at a time: the programs of a folder share its game.log, and
    # the video lines count frames in the host's time.
    problems = []
    for name, label, _ in runs:
        folder = os.path.join(root, label)
        native = run_native(probes[name]["program"], folder, folder)
        windows = run_windows(programs[name], folder, folder)
        if name != "bad_probe":
            problems += compare_probe(name, native, windows)
            continue
        status, out, err = windows
        if status != STOP_STATUS:
            problems.append("%s: exit code %d under wine, %d expected\n%s%s" % (label, status, STOP_STATUS,
                                                                                  out[-1000:], err[-1000:]))
        if not (err.startswith("ggfq: ") and err.endswith("\n") and err.count("\n") == 1):
            problems.append("%s: standard error under wine is not one \"ggfq: \" line: %r" % (label, err))
        elif native[0] != STOP_STATUS or without_lr(err) != without_lr(native[2]) or out != native[1]:
            problems.append("%s: under wine\n  %r %r\nnatively (exit code %d)\n  %r %r"
                            % (label, out, err, native[0], native[1], native[2]))
    check(not problems, "%d problems:\n" % len(problems) + "\n".join(problems))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--native-build", default="")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--cxx", default="x86_64-w64-mingw32-g++-posix")
    parser.add_argument("--stand-in", help="the stand-in compiler (stand_in_cxx.exe)")
    parser.add_argument("--runtime-include", help="the runtime's include folder")
    parser.add_argument("--lib", action="append", default=[], help="a library to link (in order)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder and print its path")
    ARGS = parser.parse_args()
    return run_case(globals(), ARGS.case, "tl-wine-", keep=ARGS.keep)


if __name__ == "__main__":
    sys.exit(main())
