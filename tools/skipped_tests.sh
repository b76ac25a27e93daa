#!/usr/bin/env bash
# skipped_tests.sh JUNIT_FILE: after a ctest run that wrote JUNIT_FILE, says
# how many of its tests were skipped and, for each, why, in the test's own
# words (GoogleTest's skip message, or the last line a script printed before
# exiting with its skip code): a test that needs root or an X server never
# leaves the count without a word.
set -euo pipefail
/usr/bin/python3 - "$1" <<'PYTHON'
import sys
import xml.etree.ElementTree as ElementTree

skipped = []
for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
    mark = case.find("skipped")
    if mark is None:
        continue
    lines = [line for line in (case.findtext("system-out") or "").splitlines() if line.strip()]
    said = [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.endswith(": Skipped")]
    reason = said[0] if said else lines[-1] if lines else mark.get("message", "")
    skipped.append(f"  {case.get('name')}: {reason}")
print(f"{len(skipped)} test(s) skipped" + (":" if skipped else ""))
for line in skipped:
    print(line)
PYTHON
