"""What the benchmark scripts share: the Release build in build/bench and timing one run with GNU time."""

import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "bench"


def build(*targets):
    """Configures build/bench (Release, no window, no tests) and builds `targets`."""
    configure = ["cmake", "-S", str(ROOT), "-B", str(BUILD), "-DCMAKE_BUILD_TYPE=Release", "-DBMPUTIL_BENCH=ON",
                 "-DBMPUTIL_GUI=OFF", "-DBMPUTIL_TESTS=OFF"]
    if shutil.which("ninja") and not (BUILD / "CMakeCache.txt").exists():
        configure += ["-G", "Ninja"]
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    if subprocess.run(["cmake", "--build", str(BUILD), "--target", *targets]).returncode != 0:
        sys.exit("the build failed (see above)")


def gnu_time():
    return shutil.which("time", path="/usr/bin:/bin") or sys.exit("GNU time is missing (package time)")


def timed(time_program, command, cwd=None):
    """Wall seconds and peak resident kilobytes of one run, from `time -v`."""
    wall, peak, _ = timed_with_cpu(time_program, command, cwd)
    return wall, peak


def timed_with_cpu(time_program, command, cwd=None):
    """Wall seconds, peak resident kilobytes and CPU seconds (user + system, all threads) of one run, from
    `time -v`."""
    run = subprocess.run([time_program, "-v"] + command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True)
    if run.returncode != 0:
        sys.exit(f"{command[0]} failed:\n{run.stderr}")
    wall = peak = None
    cpu = 0.0
    for line in run.stderr.splitlines():
        line = line.strip()
        if line.startswith("Elapsed (wall clock) time"):
            clock = line.rsplit(" ", 1)[1].split(":")
            wall = sum(float(part) * 60**i for i, part in enumerate(reversed(clock)))
        elif line.startswith("Maximum resident set size"):
            peak = int(line.rsplit(" ", 1)[1])
        elif line.startswith(("User time (seconds)", "System time (seconds)")):
            cpu += float(line.rsplit(" ", 1)[1])
    return wall, peak, cpu
