#!/usr/bin/env python3
# Checks programs left running: a console program ends its build by the time-out once the build's
# interpreter has ended, and is ended with it; a program started outside the console outlives a normal
# end and ends by itself.
# Usage: leftover.py LEFTOVER_DIR SECONDS OUTSIDE_DIR (run by scripts/soak)
import json, sys
d, seconds, o = sys.argv[1], int(sys.argv[2]), sys.argv[3]
bad = []
TIME_UP = "Unknown error: Time up."
code = int(open(d + "/exit").read())
r = json.load(open(d + "/report.json"))
samples = [int(x) for x in open(d + "/samples").read().split()] or [0]
left = [l for l in open(d + "/left").read().splitlines() if l.strip()]
b = r.get("builds", [])
if code != 0: bad.append("the stand-in exited with %d" % code)
if len(b) != 3: bad.append("%d builds of 3" % len(b))
for n, x in enumerate(b):
    text = x.get("outputText", "").split("\r\n")
    if "parent-done" not in text: bad.append("build %d: the parent's last row is missing" % (n + 1))
    if [l for l in text if l.strip()][-1:] != [TIME_UP] or x.get("escapePosted"):
        bad.append("build %d: not ended by the time-out: %r" % (n + 1, text[-3:]))
if left: bad.append("children left running: " + "; ".join(left))
if max(samples) > 1: bad.append("%d children of 60 s alive at once: a build's child outlived it" % max(samples))
if max(samples) < 1: bad.append("no child was ever seen: the check saw nothing")
print("leftover: 3 builds that each leave a 60 s console program, %d s; each ended by the time-out: %s; "
      "children alive at once: at most %d; left after: %d"
      % (seconds, "no" if any("not ended" in x for x in bad) else "yes", max(samples), len(left)))
ocode = int(open(o + "/exit").read())
orep = json.load(open(o + "/report.json"))
otext = orep.get("outputText", "")
after = [l for l in open(o + "/after-build").read().splitlines() if l.strip()]
oleft = [l for l in open(o + "/left").read().splitlines() if l.strip()]
if ocode != 0: bad.append("outside: the stand-in exited with %d" % ocode)
if "parent-done" not in otext or TIME_UP in otext: bad.append("outside: no normal end: %r" % otext[-200:])
if not after: bad.append("outside: the program started outside the console did not outlive the build")
if oleft: bad.append("outside: still running 30 s later: " + "; ".join(oleft))
print("leftover: a program started outside the console: running after the normal end: %s; ended by itself: %s"
      % ("yes" if after else "no", "no" if oleft else "yes"))
for x in bad: print("FAIL: leftover: " + x)
sys.exit(1 if bad else 0)
