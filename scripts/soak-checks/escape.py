#!/usr/bin/env python3
# Checks the Escape runs: every row logged as printed is in the window, the window's rows are 1..k
# each once, nothing hangs or is left running; prints where the Escapes landed.
# Usage: escape.py ESCAPE_DIR RUNS PER_RUN SECONDS ROWS PROMPT_MS (run by scripts/soak)
import glob, json, os, re, statistics, sys
esc, runs, per_run, seconds, rows_due, prompt_ms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
bad, kinds, after_escape, requests = [], {}, [], 0
row_re = re.compile(r"^b(\d+)-row(\d+)$")
TIME_UP = "Unknown error: Time up."
for name, count in [("calibrate", 1)] + [("run%d" % i, per_run) for i in range(1, runs + 1)]:
    d = "%s/%s" % (esc, name)
    delays = [int(x) for x in open(d + "/delays").read().strip().split(",") if x]
    code = int(open(d + "/exit").read())
    try:
        r = json.load(open(d + "/report.json"))
    except Exception as e:
        bad.append("%s: no report, exit %d" % (name, code)); continue
    b = r.get("builds", [])
    left = [l for l in open(d + "/left").read().splitlines() if l.strip()]
    samples = [int(x) for x in open(d + "/samples").read().split()] or [0]
    if code != 0: bad.append("%s: the stand-in exited with %d%s" % (name, code, " (its watchdog: a hang)" if code == 3 else ""))
    if "crashCode" in r: bad.append("%s: crash 0x%08X" % (name, r["crashCode"]))
    if r.get("timedOut"): bad.append("%s: timed out in %s" % (name, r.get("timedOutPhase")))
    if not r.get("windowsAnswered"): bad.append("%s: the host's windows did not answer for the report" % name)
    calls = [c for c in r.get("results", {}).get("calls", []) if c["message"] == 1137]
    if len(b) != count or len(calls) != count or any(c["result"] != 1 for c in calls):
        bad.append("%s: %d builds, requests answered %s" % (name, len(b), [c["result"] for c in calls]))
    if left: bad.append("%s: left running: %s" % (name, "; ".join(left)))
    if max(samples) > 2: bad.append("%s: %d build processes alive at once" % (name, max(samples)))
    if r.get("messageBoxes"): bad.append("%s: boxes %s" % (name, r["messageBoxes"]))
    # Each build's rows log, by the number the build's program took.
    logs = {}
    for path in glob.glob(d + "/run.*"):
        lines = open(path).read().splitlines()
        idx = [int(l) for l in lines if l.isdigit()]
        stamps = {l.split()[0]: int(l.split()[1]) for l in lines if l.startswith(("start ", "end "))}
        logs[int(path.rsplit(".", 1)[1])] = (idx, stamps)
    claimed = set()
    for n, x in enumerate(b):
        bname = "%s build %d" % (name, n + 1)
        delay = delays[n] if n < len(delays) else None
        text = x.get("outputText", "").split("\r\n")
        rows = [(int(m.group(1)), int(m.group(2))) for m in (row_re.match(l) for l in text) if m]
        log_ids = {k for k, _ in rows}
        if len(log_ids) > 1: bad.append("%s: rows of several builds: %s" % (bname, sorted(log_ids)))
        k = len(rows)
        if [i for _, i in rows] != list(range(1, k + 1)):
            bad.append("%s: the window's rows are not 1..%d each once: %s" % (bname, k, [i for _, i in rows][:20]))
        idx, stamps = logs.get(next(iter(log_ids)), ([], {})) if log_ids else ([], {})
        claimed |= log_ids
        if idx and max(idx) > k:
            bad.append("%s: rows up to %d were printed before the end, the window has %d" % (bname, max(idx), k))
        time_up = TIME_UP in text
        last = [l for l in text if l.strip()][-1:] or [""]
        if time_up and last[0] != TIME_UP: bad.append("%s: text after the time-out line: %r" % (bname, last[0]))
        if not time_up and k != rows_due: bad.append("%s: ended normally with %d of %d rows" % (bname, k, rows_due))
        if delay is None:
            kind = "no Escape (the prompt's moment measured)"
            if time_up: bad.append("%s: the time-out text without an Escape" % bname)
        else:
            start_us = x["requestEndUs"] - x["requestMs"] * 1000
            at_us = start_us + delay * 1000
            if not x.get("escapePosted"): kind = "build over before Escape was due"
            elif not time_up: kind = "after the end was seen (the scan)"
            elif k == 0 and ("start" not in stamps or at_us < stamps["start"]): kind = "before the first row"
            elif "end" not in stamps or at_us < stamps["end"]: kind = "while the rows came"
            else: kind = "at the prompt, before the end was seen"
            if time_up and x.get("escapePosted"): after_escape.append(x["requestMs"] - delay)
            if delay <= 50: kind += "; in the first 50 ms"
        kinds.setdefault(kind, []).append(delay)
        requests += 1
    for n, (idx, _) in logs.items():
        if idx and n not in claimed:
            bad.append("%s: rows 1..%d of run.%d were printed, none is in any window" % (name, max(idx), n))
print("escape: %d requests in %d stand-in runs, %d s; the prompt appears about %d ms after the request"
      % (requests, runs + 1, seconds, prompt_ms))
for kind, delays in sorted(kinds.items()):
    shown = sorted(d for d in delays if d is not None)
    print("escape: %-56s %3d builds%s" % (kind, len(delays), (", Escape at %s ms" % shown) if shown else ""))
if after_escape:
    print("escape: request end after an Escape that ended the build: median %.0f ms, max %.0f ms"
          % (statistics.median(after_escape), max(after_escape)))
for x in bad: print("FAIL: escape: " + x)
sys.exit(1 if bad else 0)
