#!/usr/bin/env python3
"""Whole-process comparisons, each measured side by side in one run:

  ostinaro hits   on 60 s, 96 kHz, 24-bit stereo loops, against `aubioonset -i` and
                  against the floor (bench/wav_floor: plain read() of the file and the
                  bare filter recursion over its frames);
  ostinaro notes  on a dense 4 MiB MIDI file, against python3-mido reading it.

Each pair of runs goes one after the other, in alternating order, so both sides meet
the same load; the figures are medians over the pairs, of CPU time (user + system)
and of the ratio within each pair. Wall-clock medians are printed beside them.

usage: bench/whole_process.py [--build DIR] [--runs N] [--mido-runs M]
needs: the targets ostinaro, bench_inputs and wav_floor built in DIR (default build);
       aubioonset (Debian aubio-tools) and python3-mido, which scripts/setup installs.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LOOPS = ("steady", "busy", "sparse")


def run(command):
    """CPU and wall seconds of one run of `command`, its output thrown away."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({process.returncode}): {error.strip()}")
    return usage.ru_utime + usage.ru_stime, wall


def paired(commands, runs):
    """For each command, the CPU and wall seconds of `runs` runs, the order rotating."""
    cpu = [[] for _ in commands]
    wall = [[] for _ in commands]
    for r in range(runs):
        for k in range(len(commands)):
            i = (r + k) % len(commands)
            c, w = run(commands[i])
            cpu[i].append(c)
            wall[i].append(w)
    return cpu, wall


def ratios(slow, fast):
    return [s / f for s, f in zip(slow, fast)]


def ms(seconds):
    return f"{1000 * statistics.median(seconds):8.1f}"


def mido_python():
    for python in ("/usr/bin/python3", sys.executable):
        if python and subprocess.run([python, "-c", "import mido"], capture_output=True).returncode == 0:
            return python
    sys.exit("python3-mido is missing: run scripts/setup")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=11, help="pairs per loop (default 11)")
    parser.add_argument("--mido-runs", type=int, default=3, help="pairs for the MIDI file (default 3; 0 leaves it out)")
    args = parser.parse_args()

    ostinaro = os.path.join(args.build, "bin", "ostinaro")
    inputs = os.path.join(args.build, "bench", "bench_inputs")
    floor = os.path.join(args.build, "bench", "wav_floor")
    for path in (ostinaro, inputs, floor):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: cmake --build {args.build} --target ostinaro bench_inputs wav_floor")
    aubio = shutil.which("aubioonset")
    if aubio is None:
        sys.exit("aubioonset is missing: run scripts/setup")
    python = mido_python()

    with tempfile.TemporaryDirectory(prefix="whole_process.") as folder:
        subprocess.run([inputs, folder], check=True)
        print(f"ostinaro hits, 60 s 96 kHz 24-bit stereo; CPU ms, medians of {args.runs} paired runs")
        print(f"{'loop':8} {'ostinaro':>8} {'aubio':>8} {'floor':>8} {'x aubio':>8} {'/ floor':>8}   wall: ostinaro aubio floor")
        for loop in LOOPS:
            wav = os.path.join(folder, loop + ".wav")
            cpu, wall = paired([[ostinaro, "hits", wav], [aubio, "-i", wav], [floor, wav]], args.runs)
            print(f"{loop:8} {ms(cpu[0])} {ms(cpu[1])} {ms(cpu[2])} "
                  f"{statistics.median(ratios(cpu[1], cpu[0])):8.1f} {statistics.median(ratios(cpu[0], cpu[2])):8.2f}"
                  f"   {ms(wall[0])} {ms(wall[1])} {ms(wall[2])}")

        if args.mido_runs == 0:
            return
        mid = os.path.join(folder, "dense.mid")
        read = "import sys, mido; mido.MidiFile(sys.argv[1])"
        cpu, wall = paired([[ostinaro, "notes", mid], [python, "-c", read, mid]], args.mido_runs)
        print(f"\nostinaro notes, dense 4 MiB MIDI file; CPU ms, medians of {args.mido_runs} paired runs")
        print(f"{'ostinaro':>8} {'mido':>8} {'x mido':>8}   wall: ostinaro mido")
        print(f"{ms(cpu[0])} {ms(cpu[1])} {statistics.median(ratios(cpu[1], cpu[0])):8.0f}   {ms(wall[0])} {ms(wall[1])}")


if __name__ == "__main__":
    main()
