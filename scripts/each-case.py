#!/usr/bin/env python3
"""Runs each case of the selected CTest tests in a process of its own.

A case that passes only after the cases before it in its program (a request
of theirs that finished, a state they left) fails here. Each case runs with
CTest's own command line for its test (the namespaces of
tests/support/isolated_run.sh, xvfb-run, the program's test-name argument),
its environment, working directory and time limit, and the case appended:
- QtTest programs, QML tests included, list their cases with -functions
  (with --rows, their data rows with -datatags) and run one as
  `<command> <case>`;
- GoogleTest programs, run by CTest as `--gtest_filter=<suite>.*`, list them
  with --gtest_list_tests and run one with `--gtest_filter=<suite>.<case>`;
  a test that names one case already is that case;
- anything else runs whole, as one case.
Tests that share a RESOURCE_LOCK run one case at a time, as CTest runs them.

usage: scripts/each-case.py [-j N] [-L LABEL_REGEX] [-E EXCLUDE_REGEX]
                            [--repeat N] [--rows] [-N] [-C CASE_REGEX]
                            BUILD_DIR NAME_REGEX
Ends non-zero when a case failed. The output of each failed run is kept in
BUILD_DIR/each-case/<test>/.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

# The sanitizers' options of the test command (scripts/test.sh), unless set.
DEFAULT_ENVIRONMENT = {
    "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    "TSAN_OPTIONS": "halt_on_error=1:second_deadlock_stack=1",
}
# The limit of a test without one of its own: the test command's.
DEFAULT_TIMEOUT = 600.0
LIST_TIMEOUT = 120.0
QTEST_FUNCTION = re.compile(r"^([A-Za-z_][\w:]*)\(\)\s*$")


class Test:
    def __init__(self, entry, base_environment):
        self.name = entry["name"]
        self.command = entry["command"]
        properties = {p["name"]: p["value"] for p in entry.get("properties", [])}
        self.directory = properties.get("WORKING_DIRECTORY") or os.getcwd()
        self.timeout = float(properties.get("TIMEOUT") or DEFAULT_TIMEOUT)
        self.locks = sorted(properties.get("RESOURCE_LOCK", []))
        self.cost = float(properties.get("COST", 0))
        self.environment = dict(base_environment)
        for item in properties.get("ENVIRONMENT", []):
            key, _, value = item.partition("=")
            self.environment[key] = value
        for item in properties.get("ENVIRONMENT_MODIFICATION", []):
            modify_environment(self.environment, item, base_environment)
        self.kind = "whole"
        self.cases = []
        self.note = ""

    def gtest_filter_at(self):
        for i, argument in enumerate(self.command):
            if argument.startswith("--gtest_filter="):
                return i
        return None

    def case_command(self, case):
        if self.kind == "gtest":
            at = self.gtest_filter_at()
            return self.command[:at] + ["--gtest_filter=" + case] + self.command[at + 1:]
        if self.kind == "qtest":
            return self.command + [case]
        return list(self.command)


def modify_environment(environment, item, original):
    """One ENVIRONMENT_MODIFICATION entry, NAME=OP:VALUE (CMake 3.22)."""
    key, _, rest = item.partition("=")
    op, _, value = rest.partition(":")
    current = environment.get(key)
    if op == "reset":
        if key in original:
            environment[key] = original[key]
        else:
            environment.pop(key, None)
    elif op == "set":
        environment[key] = value
    elif op == "unset":
        environment.pop(key, None)
    elif op == "string_append":
        environment[key] = (current or "") + value
    elif op == "string_prepend":
        environment[key] = value + (current or "")
    elif op in ("path_list_append", "cmake_list_append"):
        separator = ":" if op.startswith("path") else ";"
        environment[key] = current + separator + value if current else value
    elif op in ("path_list_prepend", "cmake_list_prepend"):
        separator = ":" if op.startswith("path") else ";"
        environment[key] = value + separator + current if current else value


def run(command, test, log_path, timeout):
    """Runs a command as CTest runs the test; returns (exit status, seconds, timed out)."""
    started = time.monotonic()
    with open(log_path, "wb") as log:
        log.write(("$ " + " ".join(command) + "\n").encode())
        log.flush()
        process = subprocess.Popen(command, cwd=test.directory, env=test.environment,
                                   stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        timed_out = False
        try:
            status = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            stop_group(process)
            status = process.wait()
            log.write(f"\n*** timed out after {timeout:.0f} s\n".encode())
    return status, time.monotonic() - started, timed_out


def stop_group(process):
    for sig, grace in ((signal.SIGTERM, 10), (signal.SIGKILL, None)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        if grace is None:
            return
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            pass


def list_cases(test, rows, scratch):
    """Fills test.kind and test.cases."""
    log_path = os.path.join(scratch, "list.log")
    at = test.gtest_filter_at()
    if at is not None:
        pattern = test.command[at].partition("=")[2]
        if not re.search(r"[*?:-]", pattern):
            test.kind, test.cases = "gtest", [pattern]
            return
        status, _, _ = run(test.command + ["--gtest_list_tests"], test, log_path, LIST_TIMEOUT)
        if status == 0:
            test.kind, test.cases = "gtest", parse_gtest_list(read(log_path))
            return
        test.note = "--gtest_list_tests failed: run whole"
        return
    option = "-datatags" if rows else "-functions"
    status, _, _ = run(test.command + [option], test, log_path, LIST_TIMEOUT)
    text = read(log_path)
    cases = parse_qtest_rows(text) if rows else []
    if not cases:
        cases = [m.group(1) for m in map(QTEST_FUNCTION.match, text.splitlines()) if m]
    if cases:
        test.kind, test.cases = "qtest", cases
        if status != 0:
            test.note = f"listing its cases ended with status {status}: see list.log"
    elif status == 0 and rows:
        # QML tests take no -datatags: their functions, then.
        list_cases(test, False, scratch)
    else:
        test.note = "lists no QtTest or GoogleTest cases: run whole"


def parse_gtest_list(text):
    """'<suite>.' lines, each followed by its cases indented; '#' starts a comment."""
    cases = []
    suite = None
    for line in text.splitlines():
        name = line.split("#")[0].strip()
        if not name:
            continue
        if not line[0].isspace():
            suite = name if name.endswith(".") else None
        elif suite:
            cases.append(suite + name)
    return cases


def parse_qtest_rows(text):
    """-datatags lines: '<class> <function>[ <row>]'; a case is 'function:row'."""
    cases = []
    for line in text.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 2 or not re.match(r"^[A-Za-z_]\w*$", parts[0]) or \
                not re.match(r"^[A-Za-z_]\w*$", parts[1]):
            continue
        cases.append(parts[1] + (":" + parts[2] if len(parts) == 3 else ""))
    return cases


def read(path):
    with open(path, "rb") as f:
        return f.read().decode(errors="replace")


class Scheduler:
    """Hands out jobs to workers, one job of a resource lock at a time."""

    def __init__(self, jobs):
        self.pending = list(jobs)
        self.held = set()
        self.condition = threading.Condition()

    def take(self):
        with self.condition:
            while True:
                if not self.pending:
                    return None
                for i, job in enumerate(self.pending):
                    if not self.held.intersection(job[0].locks):
                        self.held.update(job[0].locks)
                        return self.pending.pop(i)
                self.condition.wait()

    def done(self, job):
        with self.condition:
            self.held.difference_update(job[0].locks)
            self.condition.notify_all()


def parallel(jobs, count, work):
    scheduler = Scheduler(jobs)

    def worker():
        while True:
            job = scheduler.take()
            if job is None:
                return
            try:
                work(job)
            finally:
                scheduler.done(job)

    threads = [threading.Thread(target=worker, daemon=True) for _ in range(max(1, count))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def file_name(text):
    return re.sub(r"[^\w.:-]+", "_", text)[:120]


def minutes(seconds):
    seconds = int(round(seconds))
    return f"{seconds // 60}:{seconds % 60:02d}"


def main():
    parser = argparse.ArgumentParser(
        description="Runs each case of the CTest tests whose names match NAME_REGEX alone.")
    parser.add_argument("build_dir")
    parser.add_argument("name_regex", help="as ctest -R (Python's regular expressions)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1,
                        help="cases run at once (default: the cores)")
    parser.add_argument("-L", "--label", help="only tests with a label matching this")
    parser.add_argument("-E", "--exclude", help="leave out tests whose names match this")
    parser.add_argument("--repeat", type=int, default=1, help="runs of each case (default 1)")
    parser.add_argument("--rows", action="store_true",
                        help="each data row of a QtTest function alone (-datatags)")
    parser.add_argument("--timeout", type=float, help="a case's limit (default: its test's)")
    parser.add_argument("-N", "--list", action="store_true", help="list the cases, run none")
    parser.add_argument("-C", "--cases", help="only the cases whose names match this")
    args = parser.parse_args()

    build = os.path.abspath(args.build_dir)
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             check=True, stdout=subprocess.PIPE)
    entries = json.loads(listing.stdout)["tests"]
    base_environment = dict(os.environ)
    for key, value in DEFAULT_ENVIRONMENT.items():
        base_environment.setdefault(key, value)

    tests = []
    skipped = []
    for entry in entries:
        if not re.search(args.name_regex, entry["name"]):
            continue
        if args.exclude and re.search(args.exclude, entry["name"]):
            continue
        properties = {p["name"]: p["value"] for p in entry.get("properties", [])}
        if args.label and not any(re.search(args.label, l) for l in properties.get("LABELS", [])):
            continue
        if "command" not in entry or properties.get("DISABLED"):
            skipped.append(entry["name"])
            continue
        test = Test(entry, base_environment)
        if args.timeout:
            test.timeout = args.timeout
        tests.append(test)
    if not tests:
        print("each-case: no test matches", file=sys.stderr)
        return 2

    logs = os.path.join(build, "each-case")
    started = time.monotonic()
    print(f"== Listing the cases of {len(tests)} tests", flush=True)
    for test in tests:
        shutil.rmtree(os.path.join(logs, file_name(test.name)), ignore_errors=True)
        os.makedirs(os.path.join(logs, file_name(test.name)))

    def list_one(job):
        test = job[0]
        list_cases(test, args.rows, os.path.join(logs, file_name(test.name)))

    parallel([(t,) for t in tests], args.jobs, list_one)
    if args.cases:
        for test in tests:
            test.cases = [c for c in test.cases if re.search(args.cases, c)]
        tests = [t for t in tests if t.cases]
    if args.list:
        for test in tests:
            print(f"{test.name}: {len(test.cases or ['(whole)'])} cases"
                  + (f" ({test.note})" if test.note else ""))
            for case in test.cases:
                print(f"    {case}")
        return 0

    # Costlier tests first, as CTest orders them.
    runs = []
    for test in sorted(tests, key=lambda t: -t.cost):
        for case in (test.cases or ["(whole)"]):
            for attempt in range(args.repeat):
                runs.append((test, case, attempt))
    results = {}
    lock = threading.Lock()
    finished = [0]
    print(f"== Running {len(runs)} cases, {args.jobs} at once", flush=True)

    def run_one(job):
        test, case, attempt = job
        folder = os.path.join(logs, file_name(test.name))
        log_path = os.path.join(folder, file_name(case) + (f".{attempt + 1}" if args.repeat > 1
                                                         else "") + ".log")
        status, seconds, timed_out = run(test.case_command(case), test, log_path, test.timeout)
        passed = status == 0 and not timed_out
        if passed:
            os.remove(log_path)
        with lock:
            finished[0] += 1
            results.setdefault((test.name, case), []).append((passed, seconds))
            verdict = "pass" if passed else ("TIMEOUT" if timed_out else f"FAIL ({status})")
            print(f"[{finished[0]}/{len(runs)}] {verdict:>9} {seconds:7.1f} s  {test.name} "
                  f"{case}" + ("" if passed else f"  -> {log_path}"), flush=True)

    parallel(runs, args.jobs, run_one)

    print(f"\n== Each case alone: {build}, -j {args.jobs}"
          + (f", {args.repeat} runs of each" if args.repeat > 1 else ""))
    print(f"{'test':<44} {'cases':>5} {'passed':>6} {'failed':>6} {'time':>7}")
    totals = [0, 0, 0]
    for test in tests:
        cases = test.cases or ["(whole)"]
        passed = failed = 0
        seconds = 0.0
        failures = []
        for case in cases:
            outcomes = results.get((test.name, case), [])
            bad = sum(1 for ok, _ in outcomes if not ok)
            seconds += sum(s for _, s in outcomes)
            if bad:
                failed += 1
                failures.append(case + (f" ({bad}/{len(outcomes)})" if args.repeat > 1 else ""))
            else:
                passed += 1
        totals[0] += len(cases)
        totals[1] += passed
        totals[2] += failed
        print(f"{test.name:<44} {len(cases):>5} {passed:>6} {failed:>6} {minutes(seconds):>7}")
        if test.note:
            print(f"    {test.note}")
        for failure in failures:
            print(f"    failed: {failure}")
    for name in skipped:
        print(f"{name:<44} not built or disabled: not run")
    print(f"{'total':<44} {totals[0]:>5} {totals[1]:>6} {totals[2]:>6} "
          f"{minutes(time.monotonic() - started):>7}")
    return 1 if totals[2] or skipped else 0


if __name__ == "__main__":
    sys.exit(main())
