#!/usr/bin/env python3
"""Runs every benchmark and prints one table: each figure a median over repeated runs, beside its
floor measured in the same run, their ratio and the target ratio; a row over its target is marked
"OVER". Start-up runs alternate program and floor, and its ratio is the median of each program
run against the floor run beside it, so that a drifting load on the machine hits both alike."""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bench")
BENCH = os.path.join(BUILD, "bench")
APP = os.path.join(BUILD, "app", "favscripts")
RUNS = int(os.environ.get("FAVSCRIPTS_BENCH_RUNS", "15"))


def gbench(program, extra_env=None):
    env = dict(os.environ, **(extra_env or {}))
    out = subprocess.run([os.path.join(BENCH, program), f"--benchmark_repetitions={RUNS}",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True, env=env).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
            medians[b["run_name"].split("/")[0]] = b["real_time"] * scale
    return medians


def full_base(path):
    table = bytearray(300 * 13029)
    for k in range(300):
        name = b"script %03d" % (k + 1)
        table[k * 13029] = len(name)
        table[k * 13029 + 1:k * 13029 + 1 + len(name)] = name
        for j in range(1, 101):
            off = k * 13029 + 129 * j
            table[off] = 128
            table[off + 1:off + 129] = bytes([97 + j % 26]) * 128
    with open(path, "wb") as f:
        f.write(table)


def startup():
    """Start-up to the mapped window, and peak memory, of the real program and of the bare one."""
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    display = ":" + xvfb.stdout.readline().strip()
    work = tempfile.mkdtemp(prefix="favscripts-bench-")
    # FAVSCRIPTS_BENCH_EMPTY=1 starts in an empty folder, to see what the collection itself costs.
    if not os.environ.get("FAVSCRIPTS_BENCH_EMPTY"):
        full_base(os.path.join(work, "file.base"))
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    # The same environment for both, with the same (absent) session bus.
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime,
               DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
    env.pop("QT_QPA_PLATFORM", None)
    bare = os.path.join(BENCH, "bare_strip")
    programs = {"app": ("Любимые скрипты!", [APP]), "bare": ("bare strip", [bare]),
                "same_work": ("bare strip", [bare, "--collection"])}
    times = {k: [] for k in programs}
    memory = {k: [] for k in programs}
    pairs = {"same_work": [], "bare": []}
    mem_file = os.path.join(work, "time.txt")

    def run(key):
        title, program = programs[key]
        out = subprocess.run([os.path.join(BENCH, "mapwatch"), title, "/usr/bin/time", "-v", "-o", mem_file,
                              *program], cwd=work, env=env, capture_output=True, text=True, timeout=60)
        if not out.stdout.split():
            sys.exit(f"mapwatch {program}: no time (exit {out.returncode}): {out.stderr.strip()}")
        times[key].append(float(out.stdout.split()[0]))
        with open(mem_file) as f:
            kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read()).group(1))
        memory[key].append(kb / 1024.0)
        return times[key][-1]

    try:
        for _ in range(RUNS):
            for floor in pairs:
                pairs[floor].append(run("app") / run(floor))
    finally:
        xvfb.terminate()
        xvfb.wait()
        subprocess.run(["rm", "-rf", work])
    med = {k: statistics.median(v) for k, v in times.items()}
    mem = {k: statistics.median(v) for k, v in memory.items()}
    return med, mem, {k: statistics.median(v) for k, v in pairs.items()}


MINGW = os.path.abspath(os.environ.get("FAVSCRIPTS_MINGW_BUILD", "build/bench-mingw"))


def windows():
    """favscripts.exe under wine: start-up to its mapped window beside a bare Win32 program with the
    same controls, the worst view beside a bare WM_SETTEXT, and the executable's size."""
    exe = os.path.join(MINGW, "ui", "win32", "favscripts.exe")
    if not os.path.exists(exe):
        return None
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    display = ":" + xvfb.stdout.readline().strip()
    work = tempfile.mkdtemp(prefix="favscripts-bench-win-")
    full_base(os.path.join(work, "file.base"))
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=os.path.join(MINGW, "wineprefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    programs = {"app": ("Любимые скрипты!", exe), "bare": ("bare strip", os.path.join(MINGW, "bench", "win", "bare_win32.exe"))}
    times = {k: [] for k in programs}
    ratios = []
    runs = max(3, RUNS // 2)
    try:
        subprocess.run(["wine", "cmd", "/c", "exit"], env=env, capture_output=True, timeout=120)  # a warm wineserver
        for _ in range(runs):
            for key, (title, program) in programs.items():
                out = subprocess.run([os.path.join(BENCH, "mapwatch"), title, "wine", program], cwd=work, env=env,
                                     capture_output=True, text=True, timeout=120)
                times[key].append(float(out.stdout.split()[0]))
            ratios.append(times["app"][-1] / times["bare"][-1])
        # In a folder of its own: a base file there would replace the table it fills.
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        view = subprocess.run(["wine", os.path.join(MINGW, "bench", "win", "view_bench_win32.exe")], cwd=empty,
                              env=env, capture_output=True, text=True, timeout=600).stdout
    finally:
        subprocess.run(["wineserver", "-k"], env=env)
        xvfb.terminate()
        xvfb.wait()
        subprocess.run(["rm", "-rf", work])
    fill = dict(line.split() for line in view.splitlines() if line.startswith("view_"))
    # Its size stripped, as the archive ships it; the stripped copy is not kept.
    with tempfile.TemporaryDirectory(prefix="favscripts-bench-strip-") as folder:
        stripped = os.path.join(folder, "favscripts.exe")
        subprocess.run(["x86_64-w64-mingw32-strip", "-o", stripped, exe], check=True)
        size = os.path.getsize(stripped)
    return {"start": {k: statistics.median(v) for k, v in times.items()}, "runs": runs,
            "start_ratio": statistics.median(ratios),
            "view": float(fill["view_worst"]), "view_floor": float(fill["view_worst_floor"]),
            "decode": float(fill["view_decode"]),
            "size": size}


def over(ratio, target):
    """"OVER" when a ratio, as printed (two decimals), is beyond its target ("<= 1.05x")."""
    return "OVER" if round(ratio, 2) > float(target.strip("<= x")) else ""


def row(name, value, floor, ratio, target, what):
    print(f"{name:34} {value:11.3f} {floor:11.3f} {ratio:6.2f}x  {target:9} {over(ratio, target):4} {what}")


def header(title):
    print(f"{title:34} {'favscripts':>11} {'floor':>11} {'ratio':>7}  {'target':9} {'':4} floor is")


def main():
    store = gbench("bench_store")
    view = gbench("bench_view", {"QT_QPA_PLATFORM": "offscreen"})
    text = gbench("bench_collection_text")
    start, mem, start_ratio = startup()
    rows = [
        ("LoadBase, full base (ms)", store["BM_LoadBase"], store["BM_LoadFloor_read"], None, "<= 2.0x", "read()"),
        ("SaveBase, full base (ms)", store["BM_SaveBase"], store["BM_SaveFloor_write_sync_rename"], None,
         "<= 1.3x", "write+fdatasync+rename+dir fsync"),
        ("Export as text, full base (ms)", text["BM_Export"], text["BM_ExportFloor_write"], None, "<= 1.5x",
         "write of the text from fresh memory"),
        ("Import from text, full base (ms)", text["BM_Import"], text["BM_ImportFloor_read"], None, "<= 1.5x",
         "read of the text into fresh memory"),
        ("View, typical: 100 lines (ms)", view["BM_ViewTypical_100_lines"], view["BM_ViewTypicalFloor_setPlainText"],
         None, "<= 1.5x", "setPlainText"),
        ("View, worst: 30,000 lines (ms)", view["BM_ViewWorst_30000_lines"], view["BM_ViewWorstFloor_setPlainText"],
         None, "<= 1.2x", "setPlainText"),
        ("Start-up to strip mapped (ms)", start["app"], start["same_work"], start_ratio["same_work"], "<= 1.05x",
         "bare, reading the same base"),
        ("Start-up to strip mapped (ms)", start["app"], start["bare"], start_ratio["bare"], "<= 1.10x",
         "bare widget set"),
    ]
    header("measure")
    for name, value, floor, ratio, target, what in rows:
        row(name, value, floor, value / floor if ratio is None else ratio, target, what)
    extra = mem["app"] - mem["bare"]
    print(f"{'Peak memory (MiB)':34} {mem['app']:11.1f} {mem['bare']:11.1f} {extra:+6.1f}M  "
          f"{'<= +4.8 MiB':9} {'OVER' if extra > 4.8 else '':4} bare widget set")
    print(f"{'FillNameList, 300 names (ms)':34} {view['BM_FillNameList_300']:11.3f}")
    print(f"{'One typed letter, 300 entries (ms)':34} {view['BM_TypeOneLetter_300_entries']:11.3f}")
    print(f"medians of {RUNS} runs each; start-up ratios: medians of each run against the floor run beside it")
    win = windows()
    if win:
        print()
        header("favscripts.exe under wine")
        row("Start-up to strip mapped (ms)", win["start"]["app"], win["start"]["bare"], win["start_ratio"],
            "<= 1.10x", "bare Win32 program")
        row("View, worst: 30,000 lines (ms)", win["view"], win["view_floor"], win["view"] / win["view_floor"],
            "<= 1.2x", "WM_SETTEXT")
        print(f"{'  of which decoding the text (ms)':34} {win['decode']:11.3f}")
        print(f"{'Executable, stripped (KiB)':34} {win['size'] / 1024:11.0f}")
        print(f"start-up: medians of {win['runs']} runs; view: of 3")


if __name__ == "__main__":
    main()
