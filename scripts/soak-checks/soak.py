#!/usr/bin/env python3
# Checks the soak run: every build answered and whole, nothing left running, no growth in handles from
# the second tenth of the builds to the last, nor in the heaps' busy bytes from the middle tenth to the
# last (memory.py), nor a large one in private bytes; prints its figures.
# Usage: soak.py DIR START_WINDOWS_PATH BUILDS SECONDS ROWS (run by scripts/soak); START is the folder
# the builds start in, where the process must be after them however the output's directory lines end.
import json, statistics, sys

sys.dont_write_bytecode = True  # no __pycache__ in the tree
import memory  # noqa: E402

dir, start, builds, seconds, rows = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
bad = []
code = int(open(dir + "/exit").read())
try:
    r = json.load(open(dir + "/report.json"))
except Exception as e:
    print("FAIL: soak: no report (exit %d): %s" % (code, e)); sys.exit(1)
b = r.get("builds", [])
samples = [int(x) for x in open(dir + "/samples").read().split()] or [0]
left = [l for l in open(dir + "/left").read().splitlines() if l.strip()]
if code != 0: bad.append("the stand-in exited with %d" % code)
if "crashCode" in r: bad.append("crash 0x%08X" % r["crashCode"])
if r.get("timedOut"): bad.append("timed out in " + str(r.get("timedOutPhase")))
if len(b) != builds: bad.append("%d builds of %d" % (len(b), builds))
if any(x["result"] != 1 for x in b): bad.append("a request was not answered with 1")
short = [(i + 1, x["rows"], x["rowsFault"]) for i, x in enumerate(b) if x["rows"] != rows or x["rowsFault"]]
if short: bad.append("%d builds without their %d rows, each once in order: %s" % (len(short), rows, short[:5]))
if left: bad.append("left running after the run: " + "; ".join(left))
if max(samples) > 2: bad.append("%d build processes alive at once (one build has 2)" % max(samples))
if max(samples) < 1: bad.append("no build process was ever seen: the process check sees nothing")
if r.get("currentDirectory", "").lower() != start.lower():
    bad.append("current directory %s, not %s" % (r.get("currentDirectory"), start))
out = r.get("output", [])
errs = [l for l in out if ": error: soak error" in l["text"] or "one folder up" in l["text"]]
carried = {k["link"] for e in r.get("editors", []) for k in e["links"]}
if len(errs) != 3 or any(l["link"] == 0 or l["link"] not in carried for l in errs):
    bad.append("the last build's 3 errors are not all linked: %s" % [(l["text"], l["link"]) for l in errs])
if any("Time up" in l["text"] for l in out):
    bad.append("the last build did not end by itself: %s" % [l["text"] for l in out[-3:]])
gaps = [l["text"] for l in out if "rows lost" in l["text"] or "rows may be missing here" in l["text"]]
if gaps: bad.append("the last build lost rows: %s" % gaps)
if r.get("messageBoxes"): bad.append("boxes: %s" % r["messageBoxes"])
if b:
    h = [x["handles"] for x in b]; ms = [x["requestMs"] for x in b]
    k = max(1, len(b) // 10)
    dh = h[-1] - h[0]
    # Handles: the median of the last tenth against that of the second tenth (the first is warm-up).
    gh = statistics.median(h[-k:]) - statistics.median(h[k:2 * k] or h[:k])
    # Memory: see memory.py (the heaps' busy bytes are the measure; private bytes only against a large growth).
    memory_lines, memory_bad = memory.check([x.get("heapBytes", 0) for x in b], [x["privateBytes"] for x in b])
    print("soak: %d builds of %d rows over 2 s in %d s, request median %.0f ms (min %.0f, max %.0f)"
          % (len(b), rows, seconds, statistics.median(ms), min(ms), max(ms)))
    print("soak: rows: %d of %d builds had every row once, in order" % (len(b) - len(short), len(b)))
    print("soak: handles first %d, last %d, delta %+d (max %d); second tenth to last tenth, medians: %+g"
          % (h[0], h[-1], dh, max(h), gh))
    for line in memory_lines: print("soak: " + line)
    print("soak: build processes alive at once: at most %d over %d samples; left after the run: %d"
          % (max(samples), len(samples), len(left)))
    print("soak: current directory after the last build: %s" % r.get("currentDirectory"))
    if gh > 0: bad.append("handles grow: %+g from the second tenth to the last" % gh)
    bad += memory_bad
for x in bad: print("FAIL: soak: " + x)
sys.exit(1 if bad else 0)
