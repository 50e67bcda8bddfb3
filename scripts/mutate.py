#!/usr/bin/env python3
"""Plants faults in the shipped code one at a time and runs the tests on each.

Every possible fault of a few kinds (a comparison or operator swapped, a boundary moved, a
condition negated, a statement deleted, a constant changed) is listed over the sources given;
N of them are drawn with a seed. Each is built in a copy of the source tree (an incremental build
in its own folder) and the tests run on it: a fault is killed when a test fails, survives when
all pass, and counts as a build error when it does not build. Prints the score and the
survivors, file:line and the change.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (pattern, replacement) pairs; each match of a pattern on a code line is one fault.
# Binary operators stand between blanks in this code, which keeps templates, "->" and unary
# minus out.
SWAPS = [
    (" <= ", " < "), (" >= ", " > "), (" < ", " <= "), (" > ", " >= "), (" == ", " != "), (" != ", " == "),
    (" && ", " || "), (" || ", " && "), (" + ", " - "), (" - ", " + "), ("++", "--"), ("--", "++"),
    ("true", "false"), ("false", "true"),
]
CONSTANT = re.compile(r"(?<![\w.])(0x[0-9A-Fa-f]+|\d+)(?=[uUlL]*\b)(?![.\w])")
CONDITION = re.compile(r"\b(if|while) \(")
STATEMENT = re.compile(r"^(\s*)(?!return\b|case\b|default\b|break\b|continue\b|for\b|if\b|while\b|else\b|do\b)"
                       r"([\w:.>\[\]()*&-]+(\s*(=|\+=|-=|\|=|\+\+|--)|\().*;)\s*$")


def code_lines(text):
    """The lines that hold code: no comments, preprocessor lines or static_asserts."""
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith(("//", "#", "static_assert", "*", "/*")):
            continue
        code = line.split("//", 1)[0]
        if '"' in code or "'" in code:
            # Keep faults out of literals: only the part before the first literal counts.
            code = code[: min(i for i in (code.find('"'), code.find("'")) if i >= 0)]
        yield number, line, code


def faults(path):
    rel = os.path.relpath(path, ROOT)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for number, line, code in code_lines(text):
        for pattern, replacement in SWAPS:
            for m in re.finditer(re.escape(pattern) if pattern[0] == " " else r"\b" * pattern.isalpha() +
                                 re.escape(pattern) + r"\b" * pattern.isalpha(), code):
                yield rel, number, m.start(), m.end(), replacement, line
        for m in CONSTANT.finditer(code):
            hexadecimal = m.group(1).lower().startswith("0x")
            value = int(m.group(1), 16 if hexadecimal else 10)
            for new in sorted({value + 1, value - 1, 0} - {value}):
                if new >= 0:
                    yield rel, number, m.start(1), m.end(1), hex(new) if hexadecimal else str(new), line
        for m in CONDITION.finditer(code):
            end = closing(code, m.end())
            if end is not None:
                yield rel, number, m.end(), end, "!(" + code[m.end():end] + ")", line
        m = STATEMENT.match(code)
        if m and not code.rstrip().endswith(("{", ",")) and code.count("(") == code.count(")"):
            yield rel, number, m.start(2), len(code.rstrip()), ";", line


def closing(code, start):
    """The index of the parenthesis that closes the one just before `start`, if on this line."""
    depth = 1
    for i in range(start, len(code)):
        depth += {"(": 1, ")": -1}.get(code[i], 0)
        if depth == 0:
            return i
    return None


def apply(line, start, end, replacement):
    return line[:start] + replacement + line[end:]


def sync(source, copy):
    """Makes `copy` hold the tree's files (not build/ or .git), copying only what differs."""
    for folder, dirs, names in os.walk(source):
        if folder == source:
            dirs[:] = [d for d in dirs if d not in ("build", ".git")]
        target = os.path.join(copy, os.path.relpath(folder, source))
        os.makedirs(target, exist_ok=True)
        for name in names:
            a, b = os.path.join(folder, name), os.path.join(target, name)
            if os.path.islink(a) or not os.path.isfile(a):
                continue
            if not os.path.exists(b) or open(a, "rb").read() != open(b, "rb").read():
                shutil.copy2(a, b)


def run(cmd, cwd, timeout=None, output=None):
    """The exit code, or "timeout"; what the command printed goes into the list `output`, if given."""
    try:
        done = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                              text=True, errors="replace")
    except subprocess.TimeoutExpired as e:
        if output is not None:
            output.append(e.output.decode(errors="replace") if isinstance(e.output, bytes) else e.output or "")
        return "timeout"
    if output is not None:
        output.append(done.stdout)
    return done.returncode


def failed_tests(output):
    """The tests ctest's summary lists as failed, each with why ("Failed", "Timeout" ...)."""
    listed, after = [], False
    for line in output.split("\n"):
        if line.startswith("The following tests FAILED:"):
            after = True
        elif after:
            m = re.match(r"\s*\d+ - (.+)$", line)
            if not m:
                break
            listed.append(m.group(1).strip())
    return listed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", type=int, default=35, help="faults to plant (default 35)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the draw (default 1)")
    parser.add_argument("--tests", default="", help="ctest -R pattern: only these tests (default all)")
    parser.add_argument("--exclude", default="", help="ctest -E pattern: leave these tests out")
    parser.add_argument("--timeout", type=int, default=30, help="seconds for one test (a fault may loop for ever)")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "mutate"), help="work folder")
    parser.add_argument("--list", action="store_true", help="print the drawn faults, plant none")
    parser.add_argument("sources", nargs="+", help="files or folders to plant faults in")
    args = parser.parse_args()
    # Stopped from outside, the planted fault is still taken out again (see the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    files = []
    for source in args.sources:
        source = os.path.join(ROOT, source)
        if os.path.isdir(source):
            files += sorted(os.path.join(source, f) for f in os.listdir(source) if f.endswith((".cpp", ".h")))
        else:
            files.append(source)
    every = [f for path in files for f in faults(path)]
    drawn = random.Random(args.seed).sample(every, min(args.n, len(every)))
    print(f"{len(every)} possible faults in {len(files)} files; {len(drawn)} drawn with seed {args.seed}")
    if args.list:
        for rel, number, start, end, replacement, line in drawn:
            print(f"  {rel}:{number}: {line.strip()}  ->  {apply(line, start, end, replacement).strip()}")
        return 0

    # A copy of the source tree, built once as shipped: each fault then rebuilds what it touches.
    src, build = os.path.join(args.work, "src"), os.path.join(args.work, "build")
    os.makedirs(args.work, exist_ok=True)
    sync(ROOT, src)
    if run(["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], ROOT) != 0 or \
            run(["cmake", "--build", build, "-j4"], ROOT) != 0:
        print("the unchanged tree does not build", file=sys.stderr)
        return 2
    ctest = ["ctest", "--test-dir", build, "-j8", "--stop-on-failure", "--timeout", str(args.timeout)]
    if args.tests:
        ctest += ["-R", args.tests]
    if args.exclude:
        ctest += ["-E", args.exclude]
    # Every test, so that all of those failing are named: a fault's run then stops at its first.
    output = []
    result = run([c for c in ctest if c != "--stop-on-failure"], ROOT, timeout=args.timeout * 10, output=output)
    if result != 0:
        failed = failed_tests(output[0])
        print("the tests fail on the unchanged tree" + (" (time limit)" if result == "timeout" else "") +
              (":" if failed else "; ctest said:\n" + output[0][-3000:]), file=sys.stderr)
        for test in failed:
            print(f"  {test}", file=sys.stderr)
        print(f"(the build is in {build}: ctest --test-dir {build} -R NAME --output-on-failure)", file=sys.stderr)
        return 2

    killed, survived, broken = 0, [], 0
    started = time.monotonic()
    for i, (rel, number, start, end, replacement, line) in enumerate(drawn, 1):
        path = os.path.join(src, rel)
        with open(path, encoding="utf-8") as f:
            original = f.read()
        lines = original.split("\n")
        mutated_line = apply(lines[number - 1], start, end, replacement)
        lines[number - 1] = mutated_line
        change = f"{rel}:{number}: {line.strip()}  ->  {mutated_line.strip()}"
        try:
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            if run(["cmake", "--build", build, "-j4"], ROOT) != 0:
                broken += 1
                outcome = "build error"
            else:
                result = run(ctest, ROOT, timeout=args.timeout * 10)
                if result == 0:
                    survived.append(change)
                    outcome = "SURVIVED"
                else:
                    killed += 1
                    outcome = "killed" + (" (time limit)" if result == "timeout" else "")
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
        print(f"[{i}/{len(drawn)}] {outcome}: {change}", flush=True)
    run(["cmake", "--build", build, "-j4"], ROOT)  # leave the copy built as shipped

    built = killed + len(survived)
    print(f"\nscore: {killed} of {built} built faults killed ({100 * killed // max(built, 1)}%), "
          f"{len(survived)} survived, {broken} did not build; {time.monotonic() - started:.0f} s")
    for change in survived:
        print(f"  survived: {change}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
