#!/usr/bin/env python3
# The moment the prompt appears, in ms after the request, from a run without Escape (the build's
# program logs its last row's time): when to aim the Escapes that should land at the prompt.
# Usage: prompt-moment.py DIR (run by scripts/soak)
import json, sys
d = sys.argv[1]
b = json.load(open(d + "/report.json"))["builds"][0]
end = [l for l in open(d + "/run.1").read().splitlines() if l.startswith("end ")]
start_us = b["requestEndUs"] - b["requestMs"] * 1000
print(int((int(end[0].split()[1]) - start_us) / 1000) if end else 2000)
