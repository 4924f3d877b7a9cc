#!/usr/bin/env python3
# Checks the soak run: every build answered and whole, nothing left running, no growth in handles from
# the second tenth of the builds to the last, nor in private bytes from the middle tenth to the last;
# prints its figures.
# Usage: soak.py DIR START_WINDOWS_PATH BUILDS SECONDS ROWS (run by scripts/soak); START is the folder
# the builds start in, where the process must be after them however the output's directory lines end.
import json, statistics, sys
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
    h = [x["handles"] for x in b]; p = [x["privateBytes"] for x in b]; ms = [x["requestMs"] for x in b]
    k = max(1, len(b) // 10)
    dh, dp = h[-1] - h[0], p[-1] - p[0]
    # Growth that is not warm-up: the median of the last tenth against that of the second tenth. The
    # private bytes settle later, and in steps: a look reads the whole console (2,000 rows of 511 cells,
    # a few MiB) and the heap takes and gives back segments of 64 to 192 KiB over the first dozen builds
    # or so, and now and then later. So for them: the lowest of the last tenth against the lowest of the
    # tenth in the middle of the run. A leak raises every sample, the lowest too.
    # The heap grows in segments (192 KiB here), so in a short run a small leak and one segment taken
    # for good cannot be told apart: the largest single rise of the floor (the lowest sample from a build
    # on) over that half is left out, and every other rise counts. The long soak (300 builds) is the one
    # that measures a slow leak.
    gh = statistics.median(h[-k:]) - statistics.median(h[k:2 * k] or h[:k])
    middle = len(p) // 2
    start = max(0, middle - k // 2)
    floor = [min(p[i:]) for i in range(start, len(p))]
    largest_step = max([b - a for a, b in zip(floor, floor[1:])] + [0])
    gp = min(p[-k:]) - min(p[start:start + k] or p[:k]) - largest_step
    print("soak: %d builds of %d rows over 2 s in %d s, request median %.0f ms (min %.0f, max %.0f)"
          % (len(b), rows, seconds, statistics.median(ms), min(ms), max(ms)))
    print("soak: rows: %d of %d builds had every row once, in order" % (len(b) - len(short), len(b)))
    print("soak: handles first %d, last %d, delta %+d (max %d); second tenth to last tenth, medians: %+g"
          % (h[0], h[-1], dh, max(h), gh))
    print("soak: private bytes first %d, last %d, delta %+d (%+.1f KiB; max %d); middle tenth to last tenth, lowest, one heap step left out: %+.1f KiB"
          % (p[0], p[-1], dp, dp / 1024, max(p), gp / 1024))
    print("soak: build processes alive at once: at most %d over %d samples; left after the run: %d"
          % (max(samples), len(samples), len(left)))
    print("soak: current directory after the last build: %s" % r.get("currentDirectory"))
    if gh > 0: bad.append("handles grow: %+g from the second tenth to the last" % gh)
    if gp > 64 * 1024: bad.append("private bytes grow: %+.1f KiB from the middle tenth to the last" % (gp / 1024))
for x in bad: print("FAIL: soak: " + x)
sys.exit(1 if bad else 0)
