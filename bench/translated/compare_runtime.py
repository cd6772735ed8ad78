#!/usr/bin/env python3
"""Translated code with this tree's runtime against the same workload built
with the runtime of another revision, measured in the same run.

The runtime's inline memory accessors are compiled into every translated
function, so a change to them shows in the speed of translated code. This
builds the translated benchmark's workload parts (checksums, sort, matrix)
twice, from this tree and from REVISION (checked out beside it with `git
worktree`), then runs the two builds of each part in turn and reports:

- processor time, best of RUNS runs of each, taken alternately so that a
  change in the machine's load touches both sides alike;
- with valgrind installed, the instructions each run executes (callgrind),
  which do not move with the load at all.

Both must print the same. A part is over the limit when the new build is
more than LIMIT percent slower than the old by either measure.

Usage: bench/translated/compare_runtime.py REVISION [--runs N] [--limit PCT]
"""
import argparse
import os
import re
import resource
import shutil
import subprocess
import sys

PARTS = ["checksums", "sort", "matrix"]
TARGETS = ["workload_" + p for p in PARTS]
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def build(source, build_dir):
    """Configures and builds the workload parts of `source` in `build_dir`."""
    subprocess.run(["cmake", "-S", source, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DTL_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 1), "--target"] + TARGETS,
                   check=True, stdout=subprocess.DEVNULL)


def program(build_dir, part):
    base = os.path.join(build_dir, "bench", "translated", "workload_" + part)
    return [base, "--data", base + "_data"]


def cpu_run(args):
    """Processor time (user + system) of one run of `args`, and its output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    seconds = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return seconds, done.stdout


def instructions(args):
    """Instructions executed by one run of `args` under callgrind."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + args,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    match = re.search(r"Collected : (\d+)", done.stderr)
    if not match:
        raise RuntimeError("callgrind printed no count:\n" + done.stderr[-2000:])
    return int(match.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("revision")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--limit", type=float, default=3.0)
    args = parser.parse_args()

    work = os.path.join(ROOT, "build-bench", "compare-runtime")
    os.makedirs(work, exist_ok=True)
    # The old tree at a fixed place, so that its build folder is reused.
    old_source = os.path.join(work, "old-source")
    if os.path.exists(old_source):
        subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", old_source], check=False)
        shutil.rmtree(old_source, ignore_errors=True)
    subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", old_source, args.revision], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        old_build, new_build = os.path.join(work, "old"), os.path.join(work, "new")
        print(f"building the workload with the runtime of {args.revision} and of this tree...", flush=True)
        build(old_source, old_build)
        build(ROOT, new_build)
    finally:
        subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", old_source], check=False)

    have_valgrind = shutil.which("valgrind") is not None
    over = []
    print(f"\n{'part':<10} {'old s':>8} {'new s':>8} {'time':>8}" + (f" {'old instr':>14} {'new instr':>14} {'instr':>8}"
                                                                   if have_valgrind else ""))
    for part in PARTS:
        old, new = program(old_build, part), program(new_build, part)
        best = {"old": float("inf"), "new": float("inf")}
        outputs = {}
        for _ in range(args.runs):
            for side, cmd in (("old", old), ("new", new)):
                seconds, out = cpu_run(cmd)
                best[side] = min(best[side], seconds)
                outputs[side] = out
        if outputs["old"] != outputs["new"]:
            print(f"{part}: the two builds print different results")
            return 1
        time_change = (best["new"] / best["old"] - 1) * 100
        line = f"{part:<10} {best['old']:8.3f} {best['new']:8.3f} {time_change:+7.1f}%"
        changes = [time_change]
        if have_valgrind:
            old_i, new_i = instructions(old), instructions(new)
            instr_change = (new_i / old_i - 1) * 100
            line += f" {old_i:14d} {new_i:14d} {instr_change:+7.1f}%"
            changes.append(instr_change)
        print(line, flush=True)
        if max(changes) > args.limit:
            over.append(part)
    print(f"\nlimit: {args.limit:.1f}% slower than {args.revision}; "
          + ("over it: " + ", ".join(over) if over else "every part within it"))
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
