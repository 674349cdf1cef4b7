#!/usr/bin/env python3
"""scripts/check-layers on a small tree: each include below is either allowed (None) or reported
with the rule it breaks. check_layers_test.py SOURCE_DIR"""
import pathlib
import subprocess
import sys
import tempfile

# (including file, included path, what the report must say, or None when allowed)
CASES = [
    ("engine/core/a.cpp", "engine/core/b.h", None),
    ("engine/core/a.cpp", "lorix/parts/features.h", None),
    ("engine/core/c.cpp", "input/images/x.h", "of the input layer above it"),
    ("engine/include/lorix/engine.h", "lorix/parts/features.h", None),
    ("engine/include/lorix/bad.h", "engine/core/b.h", "only standard and public headers"),
    ("engine/include/lorix/worse.h", "lorix/images.h", "of the input layer above"),
    ("input/images/x.cpp", "lorix/parts/features.h", None),
    ("input/images/y.cpp", "engine/core/b.h", "is internal to engine"),
    ("app/core/a.cpp", "lorix/engine.h", None),
    ("app/core/b.cpp", "lorix/parts/features.h", "front doors"),
    ("app/core/c.cpp", "input/images/x.h", "is internal to input"),
    ("app/core/d.cpp", "cli/c.h", "of the cli layer above it"),
    ("app/core/e.cpp", "tests/t.h", "which no layer includes"),
    ("cli/c.cpp", "app/core/a.h", None),
    ("cli/d.cpp", "ui/u.h", "siblings"),
    ("python/p.cpp", "lorix/images.h", None),
    ("python/q.cpp", "app/core/a.h", "installed libraries"),
    ("examples/m.cpp", "engine/core/b.h", "installed libraries"),
    ("tests/t.cpp", "engine/core/b.h", None),
]
HEADERS = ["engine/core/b.h", "engine/include/lorix/parts/features.h", "input/include/lorix/images.h",
           "input/images/x.h", "app/core/a.h", "cli/c.h", "ui/u.h", "tests/t.h"]


def main():
    script = pathlib.Path(sys.argv[1]) / "scripts" / "check-layers"
    with tempfile.TemporaryDirectory() as work:
        root = pathlib.Path(work)
        for header in HEADERS:
            (root / header).parent.mkdir(parents=True, exist_ok=True)
            (root / header).touch()
        for source, included, _ in CASES:
            (root / source).parent.mkdir(parents=True, exist_ok=True)
            (root / source).write_text(f'#include <vector>\n#include "{included}"\n')
        run = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
        reports = dict(line.split(": ", 1) for line in run.stdout.splitlines())
        failures = []
        for source, included, expected in CASES:
            got = reports.pop(f"{source}:2", None)
            if expected is None and got is not None:
                failures.append(f"{source} -> {included}: allowed, but reported: {got}")
            elif expected is not None and (got is None or expected not in got):
                failures.append(f"{source} -> {included}: expected '{expected}', got {got!r}")
        failures += [f"unexpected report {where}: {why}" for where, why in reports.items()]
        if (run.returncode != 0) != any(expected for *_, expected in CASES):
            failures.append(f"exit status {run.returncode}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
