#!/usr/bin/env python3
"""Judges a ctest run from its JUnit file and closes it with ctest's own kind of summary.

    test_results.py RESULTS.xml STATUS [--cases FOLDER] -- CTEST COMMAND...

RESULTS.xml is the JUnit file of the run (ctest --output-junit), STATUS ctest's exit status, and
the command after "--" runs ctest the same way again (without a test selection) for reruns.
FOLDER holds the XML files the GoogleTest programs wrote (GTEST_OUTPUT=xml:FOLDER/), one a
program and run: every case they skipped or did not run is named with its reason before the
summary, so that a green run shows what it left out.

One known fault is not ours: LeakSanitizer's tracer can crash at process exit ("Tracer caught
signal 11") after the test itself passed. A failed test whose output shows exactly that, and no
failure of its own, is run up to twice more. Any other failure fails the run at once, with no
reruns at all. The closing lines name every rerun test with the reason and its outcome, and end
with "N% tests passed, M tests failed out of K" for the whole run; the exit status agrees.
"""

import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

TRACER_SIGNATURE = "Tracer caught signal 11"
# Any of these in the output is a fault of the test or of the code it runs.
OWN_FAILURES = (
    "[  FAILED  ]",
    "ERROR: AddressSanitizer",
    "ERROR: UndefinedBehaviorSanitizer",
    "runtime error:",
    "ERROR: LeakSanitizer: detected memory leaks",
)
RERUNS = 2
TRACER_REASON = "LeakSanitizer's tracer crashed at exit after the test passed"


class Result:
    def __init__(self, name, passed, status, output):
        self.name = name
        self.passed = passed
        self.status = status  # as ctest names it: Failed, Not Run
        self.output = output


def read_results(path):
    """The test cases of a JUnit file written by ctest, in order."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    # Test output may hold characters XML does not allow.
    text = re.sub("[\x00-\x08\x0b\x0c\x0e-\x1f]", "?", text)
    results = []
    for case in ElementTree.fromstring(text).iter("testcase"):
        name = case.get("name", "")
        out = case.find("system-out")
        output = (out.text or "") if out is not None else ""
        skipped = case.find("skipped")
        if case.find("failure") is not None or case.get("status") == "fail":
            results.append(Result(name, False, "Failed", output))
        elif skipped is not None and skipped.get("message") != "SKIP_REGULAR_EXPRESSION_MATCHED":
            results.append(Result(name, False, "Not Run", output))
        else:
            results.append(Result(name, True, "Passed", output))
    return results


def tracer_crash_only(result):
    """Whether the output shows the tracer's crash at exit and nothing else going wrong."""
    out = result.output
    if result.status != "Failed" or TRACER_SIGNATURE not in out:
        return False
    if any(marker in out for marker in OWN_FAILURES):
        return False
    # A GoogleTest program must have reported its tests passed before the crash.
    if "[==========]" in out and "[  PASSED  ]" not in out:
        return False
    return True


def failed_cases(result):
    """The GoogleTest cases a failed test program names as failed, in order, each once."""
    names = []
    for match in re.finditer(r"^\[  FAILED  \] ([^\s,.]+\.[^\s,]+)", result.output, re.MULTILINE):
        if match.group(1) not in names:
            names.append(match.group(1))
    return names


def ctest_regex(name):
    return "^" + re.sub(r"([\\^$.|?*+()\[\]{}])", r"\\\1", name) + "$"


def rerun(command, name):
    """Runs one test again; its result, or None when ctest left no result."""
    handle, path = tempfile.mkstemp(suffix=".xml")
    os.close(handle)
    try:
        print("\nRerunning %s (%s)" % (name, TRACER_REASON), flush=True)
        subprocess.run(command + ["-R", ctest_regex(name), "--output-junit", path], check=False)
        results = [r for r in read_results(path) if r.name == name] if os.path.getsize(path) else []
        return results[0] if results else None
    except (OSError, ElementTree.ParseError):
        return None
    finally:
        os.remove(path)


def skipped_cases(folder, programs):
    """(program, case, reason) of every case the GoogleTest programs skipped or did not run, in
    the order of their files, each once."""
    found = []
    try:
        names = sorted(n for n in os.listdir(folder) if n.endswith(".xml"))
    except OSError:
        return found
    for name in names:
        program = name[: -len(".xml")]
        # A second run of a program (a rerun, a child process, the next case when CTest runs
        # each case apart and names its tests after the cases) writes PROGRAM_1.xml and so on.
        if program not in programs:
            program = re.sub(r"_[0-9]+$", "", program)
        try:
            root = ElementTree.parse(os.path.join(folder, name)).getroot()
        except (OSError, ElementTree.ParseError):
            continue
        for case in root.iter("testcase"):
            if case.get("result") == "skipped":
                skipped = case.find("skipped")
                message = (skipped.get("message") or "") if skipped is not None else ""
                # GoogleTest's message is "file:line" and then the test's own words.
                lines = [line.strip() for line in message.splitlines()[1:] if line.strip()]
                reason = " ".join(lines) or "no reason given"
            elif case.get("status") == "notrun":
                reason = "disabled"
            else:
                continue
            entry = (program, "%s.%s" % (case.get("classname", ""), case.get("name", "")), reason)
            if entry not in found:
                found.append(entry)
    return found


def summary(total, failed):
    # ctest's own line: the percentage rounded, never 100 while a test failed.
    percent = (total - failed) * 100.0 / total
    if failed and percent > 99:
        percent = 99
    return "%d%% tests passed, %d tests failed out of %d" % (int(percent + 0.5), failed, total)


def main(argv):
    usage = "usage: test_results.py RESULTS.xml STATUS [--cases FOLDER] -- CTEST COMMAND..."
    if len(argv) < 4:
        sys.exit(usage)
    path, status, rest = argv[1], int(argv[2]), argv[3:]
    cases_folder = None
    if rest[:1] == ["--cases"] and len(rest) >= 2:
        cases_folder, rest = rest[1], rest[2:]
    if rest[:1] != ["--"]:
        sys.exit(usage)
    command = rest[1:]
    try:
        results = read_results(path)
    except (OSError, ElementTree.ParseError) as error:
        print("\nThe test results could not be read (%s); ctest ended with status %d." % (error, status))
        return status if status else 1
    if not results:
        print("\nNo tests were run; ctest ended with status %d." % status)
        return status if status else 1

    failures = [r for r in results if not r.passed]
    faults = [r for r in failures if not tracer_crash_only(r)]
    rerun_lines = []
    failed = []  # (name, reason)
    if faults:
        # No reruns: the run has failed already.
        for r in failures:
            reason = r.status + ("; " + TRACER_REASON + ", not rerun" if r not in faults else "")
            cases = failed_cases(r)
            if cases:
                reason += "; failed cases: " + ", ".join(cases)
            failed.append((r.name, reason))
    else:
        for r in failures:
            outcome = None
            for attempt in range(1, RERUNS + 1):
                again = rerun(command, r.name)
                if again is not None and again.passed:
                    outcome = "passed on rerun %d" % attempt
                    break
                if again is None or not tracer_crash_only(again):
                    outcome = "failed on rerun %d" % attempt
                    failed.append((r.name, "Failed on rerun %d" % attempt))
                    break
            if outcome is None:
                outcome = "the tracer crashed on all %d reruns" % RERUNS
                failed.append((r.name, "Failed: " + outcome))
            rerun_lines.append("    %s: %s" % (r.name, outcome))

    print()
    if rerun_lines:
        print("Tests rerun because %s:" % TRACER_REASON)
        print("\n".join(rerun_lines))
    else:
        print("No test was rerun.")
    if cases_folder is not None:
        skips = skipped_cases(cases_folder, {r.name for r in results})
        if skips:
            print("Cases skipped or not run (%d):" % len(skips))
            for program, case, reason in skips:
                print("    %s: %s (%s)" % (program, case, reason))
        else:
            print("No case was skipped.")
    if failed:
        print("The following tests FAILED:")
        for name, reason in failed:
            print("    %s (%s)" % (name, reason))
    if not failed and status != 0 and not failures:
        # ctest failed without a failed test (a test list that could not be made, say).
        print("ctest ended with status %d although no test failed: see its output above." % status)
        print(summary(len(results), 0))
        return status
    print(summary(len(results), len(failed)))
    return 8 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
