#!/usr/bin/env bash
# Figures of the capture loop's timing in the host stand-in under Wine: the add-in of this tree ("new")
# beside an earlier one ("old", OLD_REV's own sources, c8885c2 by default), both in their variant that
# records every console call (bench/call_trace.cpp), runs interleaved. Prints them; fails on nothing
# but a broken run.
#  1. a flood of chunked writes (as `make -O` copies a target's held output): ROWS rows of 24
#     characters in 8 KiB writes, back to back, into a fresh console and into a full one (its rows
#     copied): rows lost, gap lines, and the looks during the flood:
#     the gap between looks (median, 95th percentile), console calls per look, where a look's time goes
#     (the geometry, the read, the mark writes, the work between calls, the rest: append and wait),
#     mark writes a second, texts appended;
#  2. a row printed to that row in the window (latency: median, 95th percentile, max), for a slow
#     printer (a row every 50 ms), a steady one (a row every 10 ms) and a full-speed one (one write a
#     row), with the paints, the time in the editor's handlers and the host thread's processor time
#     during the build from the stand-in's report;
#  3. the printers' own speed: the full-speed one (PRINTER_ROWS rows of 60 characters, a write each)
#     and the flood of section 1, through each add-in and alone in a console of the add-in's size
#     that nobody looks at (sized from inside, since Wine gives a new console 80 x 150 whatever its
#     start asks; the size the program saw is checked).
# Every figure is taken in the add-in's console (511 x 1,000 unless the tree says otherwise; each run
# prints the size the build saw).
# Usage: bench/flood.sh [RUNS [OLD_REV]]   (RUNS runs of each, default 5; ROWS=N for the flood, default
# 5000; PRINTER_ROWS=N, default 15000; SECTIONS=13 for sections 1 and 3 only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-5}
old_rev=$(git -C "$root" rev-parse --short "${2:-c8885c2}")
rows=${ROWS:-5000}
sections=${SECTIONS:-123}
printer_rows=${PRINTER_ROWS:-15000}
columns=$(sed -n 's/.*kConsoleColumns = \([0-9]*\);.*/\1/p' "$root/build/console.h")
height=$(sed -n 's/.*kConsoleRows = \([0-9]*\);.*/\1/p' "$root/build/console.h")
bin=$root/out/windows
[ -x "$bin/testhost.exe" ] && [ -f "$bin/Make_Zivrel_trace.dll" ] ||
    { echo "build the windows tree first (scripts/test or cmake --build out/windows)" >&2; exit 1; }
zivrel_start_display
trap zivrel_stop_display EXIT
work=$ZIVREL_OUT/bench/flood
rm -rf "$work"; mkdir -p "$work"
emit=$(zivrel_winpath "$bin/emit.exe")

# The old revision's add-in with this tree's call record linked in (its system-call table must be the
# one bench/call_trace.cpp knows).
old_trace_addin() {
    local dir=$ZIVREL_OUT/bench/old-trace/$1
    if [ ! -f "$dir/out/windows/Make_Zivrel_trace.dll" ]; then
        rm -rf "$dir"; mkdir -p "$dir"
        git -C "$root" archive "$1" | tar -x -C "$dir"
        mkdir -p "$dir/bench" && cp "$root/bench/call_trace.cpp" "$dir/bench/"
        grep -q Make_Zivrel_trace "$dir/CMakeLists.txt" ||
            echo 'zivrel_addin_dll(Make_Zivrel_trace bench/call_trace.cpp)' >> "$dir/CMakeLists.txt"
        (cd "$dir" && cmake --preset windows >/dev/null && cmake --build out/windows -j6 --target Make_Zivrel_trace >/dev/null)
        cp "$root/out/windows/Make_Zivrel_console.exe" "$dir/out/windows/" 2>/dev/null || true
    fi
    printf '%s\n' "$dir/out/windows/Make_Zivrel_trace.dll"
}
old_dll=$(old_trace_addin "$old_rev")
dlls=("new:$bin/Make_Zivrel_trace.dll" "old:$old_dll")
# EXTRA="name:path ...": more trace variants beside them (another console height built aside, say).
for extra in ${EXTRA:-}; do dlls+=("$extra"); done
names=$(for entry in "${dlls[@]}"; do printf '%s ' "${entry%%:*}"; done)
# ALONE_ROWS="1000 2000": the programs alone in consoles of these heights too (default the add-in's).
alone_rows=${ALONE_ROWS:-$height}
echo "new: this tree ($(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet || echo '+changes')); old: $old_rev"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

host() {  # host DLL PROJECT REPORT TRACE
    ZIVREL_CALL_TRACE=$(zivrel_winpath "$4") wine "$bin/testhost.exe" --addin "$1" --project "$2" --report "$3" \
        --timeout 600000 2> >(grep -v 'Read access denied' >&2) || true
}

if [[ $sections == *1* ]]; then
for where in fresh full; do
if [ "$where" = fresh ]; then before=""; else before="paced $((height + 100)) 0 a- sleep 300"; fi
echo "== 1. a flood: $rows rows of 24 characters in 8 KiB writes into a $where console${before:+ ($before first)} (runs interleaved; medians over the runs' looks)"
for i in $(seq "$runs"); do
    for entry in "${dlls[@]}"; do
        name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
        a=$work/flood-a-$name-$i b=$work/flood-b-$name-$i
        zivrel_project "$work/flood.json" "$emit $before stamp $(zivrel_winpath "$a") chunked $rows 24 8192 f- stamp $(zivrel_winpath "$b") size"
        host "$dll" "$work/flood.json" "$work/flood-$name-$i.json" "$work/flood-$name-$i.trace"
    done
done
python3 - "$work" "$runs" "$rows" "$where" $names <<'PY'
import json, re, statistics, sys
work, runs, rows, where, names = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5:]
def pct(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, max(0, int(len(v) * p / 100 + 0.999) - 1))] if v else 0
for name in names:
    lost, gaps, size, fill, full_fill = [], [], set(), [], []
    look_gaps, calls, g_ms, r_ms, w_ms, between_ms, rest_ms, marks_s, appends, read_rows = [], [], [], [], [], [], [], [], [], []
    for i in range(1, runs + 1):
        base = '%s/flood-%%s-%s-%d' % (work, name, i)
        try:
            r = json.load(open(base % 'x' + '.json' if False else '%s/flood-%s-%d.json' % (work, name, i)))
            a = int(open('%s/flood-a-%s-%d' % (work, name, i)).read()); b = int(open('%s/flood-b-%s-%d' % (work, name, i)).read())
            trace = [l.split() for l in open('%s/flood-%s-%d.trace' % (work, name, i))]
        except (OSError, ValueError) as e:
            print('%s run %d broken: %s' % (name, i, e)); continue
        t = [l['text'] for l in r['output']]
        size.update(x for x in t if x.startswith('size '))
        nums = [int(x[2:]) for x in t if x.startswith('f-') and x[2:].isdigit()]
        order = all(p < q for p, q in zip(nums, nums[1:]))
        lost.append(rows - len(set(nums)))
        gaps.append(sum(1 for x in t if x == 'rows may be missing here' or re.fullmatch(r'at least \d+ rows lost', x)))
        if not order: print('%s run %d: rows out of order or repeated' % (name, i))
        calls_ = [(k, int(s), int(e), int(n), int(h)) for k, s, e, n, h in trace]
        # A look begins with its geometry; a geometry right after a mark write is the same look's check
        # whether the buffer was still not full, made only when the look's geometry found it not full.
        starts, first = [], None
        for j, c in enumerate(calls_):
            if c[0] != 'G': continue
            if j > 0 and calls_[j - 1][0] == 'W' and first is not None and 0 <= first[3] < first[4] - 1: continue
            starts.append(j); first = c
        looks = [(starts[k], starts[k + 1]) for k in range(len(starts) - 1)]
        looks = [(s, e) for s, e in looks if a <= calls_[s][1] <= b]
        for s, e in looks:
            look = calls_[s:e]
            look_gaps.append((calls_[e][1] - calls_[s][1]) / 1000)
            calls.append(len(look))
            g_ms.append(sum(c[2] - c[1] for c in look if c[0] == 'G') / 1000)
            r_ms.append(sum(c[2] - c[1] for c in look if c[0] == 'R') / 1000)
            w_ms.append(sum(c[2] - c[1] for c in look if c[0] == 'W') / 1000)
            read_rows.append(sum(c[3] for c in look if c[0] == 'R'))
            between_ms.append(sum(look[k + 1][1] - look[k][2] for k in range(len(look) - 1)) / 1000)
            rest_ms.append((calls_[e][1] - look[-1][2]) / 1000)
        span = (b - a) / 1e6
        height = max([c[4] for c in calls_ if c[0] == 'G'] or [0])
        fill.append(height / (rows / span) * 1000 if span > 0 else 0)
        # Once the console is full every write scrolls it: the time to fill a full console, in a fresh
        # one with the first console's worth (written into blank rows) taken as free.
        scrolled = rows - height if where == 'fresh' else rows
        full_fill.append(height * span * 1000 / scrolled if span > 0 and scrolled > 0 else 0)
        marks_s.append(sum(1 for c in calls_ if c[0] == 'W' and a <= c[1] <= b) / span if span > 0 else 0)
        appends.append(len(set(l['completedUs'] for l in r['output'] if a <= l['completedUs'] <= b + 200000)))
    if not lost: continue
    med = lambda v: statistics.median(v) if v else 0
    print('%s: rows lost %s (median %d), gap lines %s; console %s' % (name, lost, med(lost), gaps, ', '.join(sorted(size)) or '?'))
    print('  the printer fills the console in %.1f ms at its whole flood\'s rate, a full console in %.1f ms (medians)' % (med(fill), med(full_fill)))
    print('  %d looks during the floods: gap between looks median %.1f ms, 95th %.1f ms, max %.1f ms; calls a look median %d (mean %.2f); rows read a look median %d'
          % (len(look_gaps), med(look_gaps), pct(look_gaps, 95), max(look_gaps or [0]), med(calls), statistics.mean(calls or [0]), med(read_rows)))
    print('  a look, median ms: geometry %.1f, read %.1f, mark writes %.1f, between the calls %.1f, after the last call (append, wait) %.1f'
          % (med(g_ms), med(r_ms), med(w_ms), med(between_ms), med(rest_ms)))
    print('  mark writes a second during the flood: median %.0f; texts appended from the flood start to its end: median %d' % (med(marks_s), med(appends)))
PY
done
fi

if [[ $sections == *2* ]]; then
echo "== 2. a row printed to that row in the window (every row of $runs builds of each; ms)"
for kind in "slow:stamped 200 50" "steady:stamped 1000 10" "full:stamped 5000 0"; do
    label=${kind%%:*} command=${kind#*:}
    for i in $(seq "$runs"); do
        for entry in "${dlls[@]}"; do
            name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
            zivrel_project "$work/lat.json" "$emit $command"
            host "$dll" "$work/lat.json" "$work/lat-$label-$name-$i.json" "$work/lat-$label-$name-$i.trace"
        done
    done
    python3 - "$work" "$runs" "$label" $names <<'PY'
import json, statistics, sys
work, runs, label, names = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
def pct(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, max(0, int(len(v) * p / 100 + 0.999) - 1))] if v else 0
for name in names:
    delays, paints, editor, texts, missing, cpu = [], [], [], [], [], []
    for i in range(1, runs + 1):
        try:
            r = json.load(open('%s/lat-%s-%s-%d.json' % (work, label, name, i)))
        except (OSError, ValueError) as e:
            print('%s run %d broken: %s' % (name, i, e)); continue
        b = r['builds'][0]
        stamps = [l for l in r['output'] if l['text'].startswith('stamp ')]
        delays += [(l['completedUs'] - int(l['text'].split()[2])) / 1000 for l in stamps]
        paints.append(b['paintsDuringBuild']); editor.append(b.get('editorMsDuringBuild', 0))
        texts.append(r['outputCalls'][2]); missing.append({'full': 5000, 'steady': 1000}.get(label, 200))
        cpu.append(100 * b['hostThreadCpuMs'] / max(b['requestMs'], 1))
        missing[-1] -= len(set(l['text'].split()[1] for l in stamps))
    if not delays: continue
    med = statistics.median
    print('%s, %s printer: latency median %.1f ms, 95th %.1f ms, max %.1f ms (%d rows); paints during the build %s (median %d), editor handlers %s ms (median %d); texts appended median %d; host thread %.1f %% of the build (median); rows missing %s'
          % (name, label, med(delays), pct(delays, 95), max(delays), len(delays), paints, med(paints), [round(e) for e in editor], med(editor), med(texts), med(cpu), missing))
PY
done
fi

if [[ $sections == *3* ]]; then
echo "== 3. the printers' own speed, through each add-in and alone in a $columns x ($alone_rows) console (runs interleaved)"
row=$(printf 'x%.0s' $(seq 53))
launch=$(zivrel_winpath "$bin/launch.exe")
speed() {  # speed START_FILE END_FILE COUNT: rows per second, 0 when the program did not finish
    python3 -c "import sys; a, b = (int(open(f).read()) for f in sys.argv[1:3]); print(int(int(sys.argv[3]) / ((b - a) / 1e6)))" \
        "$1" "$2" "$3" 2>/dev/null || echo 0
}
for kind in "printer:named $printer_rows $row:$printer_rows" "flood:chunked $rows 24 8192 f-:$rows"; do
    label=${kind%%:*} rest=${kind#*:} command=${rest%:*} count=${rest##*:}
    rm -f "$work/speed-$label-"*.txt "$work/alone-sizes-"*.txt
    for i in $(seq "$runs"); do
        for entry in "${dlls[@]}"; do
            name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
            a=$work/sp-a-$label-$name-$i b=$work/sp-b-$label-$name-$i
            zivrel_project "$work/speed.json" "$emit stamp $(zivrel_winpath "$a") $command stamp $(zivrel_winpath "$b")"
            host "$dll" "$work/speed.json" "$work/speed-$label-$name-$i.json" "$work/speed-$label-$name-$i.trace"
            speed "$a" "$b" "$count" >> "$work/speed-$label-$name.txt"
        done
        for h in $alone_rows; do
            a=$work/sp-a-$label-alone$h-$i b=$work/sp-b-$label-alone$h-$i
            # shellcheck disable=SC2086
            wine "$launch" 0 0 "$emit" resize "$columns" "$h" sizeto "$(zivrel_winpath "$work/alone-size")" \
                stamp "$(zivrel_winpath "$a")" $command stamp "$(zivrel_winpath "$b")" > /dev/null 2>&1 || true
            cat "$work/alone-size" 2>/dev/null >> "$work/alone-sizes-$h.txt" || echo 'size ?' >> "$work/alone-sizes-$h.txt"
            speed "$a" "$b" "$count" >> "$work/speed-$label-alone$h.txt"
        done
    done
    for h in $alone_rows; do
        echo "$label alone, $columns x $h: $(zivrel_median < "$work/speed-$label-alone$h.txt") rows/s (runs: $(tr '\n' ' ' < "$work/speed-$label-alone$h.txt")); the console it saw: $(sort -u "$work/alone-sizes-$h.txt" | tr '\n' ' ')"
    done
    alone=$(zivrel_median < "$work/speed-$label-alone${alone_rows%% *}.txt")
    for entry in "${dlls[@]}"; do
        name=${entry%%:*}
        through=$(zivrel_median < "$work/speed-$label-$name.txt")
        echo "$label through $name: $through rows/s (runs: $(tr '\n' ' ' < "$work/speed-$label-$name.txt")), ratio to alone in $columns x ${alone_rows%% *}: $(python3 -c "print(round($through / max($alone, 1), 2))")"
    done
done
fi
