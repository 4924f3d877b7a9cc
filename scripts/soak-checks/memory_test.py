#!/usr/bin/env python3
# The soak's memory check (memory.py) on recorded runs of 60 builds (memory-runs.json: two of the
# add-in, one of the fault variant leaking 1 KiB a build) and on figures made from them: it passes the
# runs that keep nothing, however their committed memory steps, and fails every leak. Run by
# scripts/soak before its builds; takes no time.
import json, os, sys

sys.dont_write_bytecode = True  # no __pycache__ in the tree
import memory  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
runs = json.load(open(os.path.join(here, "memory-runs.json")))
flat = runs["flat, private bytes steady"]


def leak_from(values, first, per_build):
    """values with per_build bytes more kept by every build from build first on."""
    return [v + max(0, i - first + 1) * per_build for i, v in enumerate(values)]


# (what, heap bytes, private bytes, the failures expected: words each failure line starts with)
cases = [(name, run["heapBytes"], run["privateBytes"], ["heap bytes grow"] if "leaked" in name else [])
         for name, run in runs.items()]
cases += [
    ("flat, then 1 KiB a build leaked over the second half only", leak_from(flat["heapBytes"], 30, 1024),
     flat["privateBytes"], ["heap bytes grow"]),
    ("flat, then 512 bytes a build leaked from the middle tenth on", leak_from(flat["heapBytes"], 27, 512),
     flat["privateBytes"], ["heap bytes grow"]),
    ("the heaps not walked (every sample 0)", [0] * 60, flat["privateBytes"], ["heap bytes not measured"]),
    ("heap flat, a build's copy of the console (4 MiB) kept by every build from the middle on",
     flat["heapBytes"], leak_from(flat["privateBytes"], 30, 4 << 20), ["private bytes grow"]),
]

failed = 0
for what, heap, private, expected in cases:
    _, bad = memory.check(heap, private)
    got = sorted(b for b in bad if not any(b.startswith(e) for e in expected))
    missing = [e for e in expected if not any(b.startswith(e) for b in bad)]
    if got or missing:
        failed += 1
        print("FAIL: memory check: %s: unexpected %s, missing %s" % (what, got, missing))
print("memory check: %d of %d recorded and derived runs judged as expected" % (len(cases) - failed, len(cases)))
sys.exit(1 if failed else 0)
