#!/usr/bin/env bash
# Figures of the output scan under Wine through the host stand-in, the add-in of this tree beside an
# earlier one (OLD_REV, built into out/bench/old) in the same run. 30,000 output lines put into the
# output window by the stand-in (project key injectOutput), then scanned as a build's:
#  a. the bare read: no error at all;
#  b. errors as a compiler prints them: 3,000 errors in runs of 100 consecutive errors per file, 30 files;
#  c. every error in another file than the last: one line in ten an error, ten files in rotation.
# For each: the scan's time (the output window's line count asked to the request's end), the stand-in's
# own time in its editors (painting, its repaint timers) in the same request, the messages the add-in sent
# to the host's windows during the request (the stand-in's counts), per line and, for b and c, the
# messages and the time the errors added to the bare read's, per error.
# Usage: bench/scan-figures.sh [RUNS [OLD_REV]]   (medians of RUNS runs; default 3; OLD_REV default a26e0d0;
# case c, minutes a run, SWITCH_RUNS times, default RUNS)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-3}
old_rev=${2:-a26e0d0}
bin=$root/out/windows
[ -x "$bin/testhost.exe" ] || { echo "build the windows tree first (scripts/test or cmake --build out/windows)" >&2; exit 1; }
zivrel_start_display
trap zivrel_stop_display EXIT
work=$ZIVREL_OUT/bench/scan
rm -rf "$work"; mkdir -p "$work"

dlls=("new:$bin/Make_Zivrel.dll" "old:$(zivrel_old_addin "$old_rev")")

host() {  # host DLL PROJECT REPORT
    wine "$bin/testhost.exe" --addin "$1" --project "$2" --report "$3" --timeout 900000 \
        2> >(grep -v 'Read access denied' >&2)
}

src=$work/src; mkdir -p "$src"
for f in $(seq 0 29); do seq 1 400 | sed 's/^/line /' > "$src/file$f.c"; done
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
plain = lambda i: f"tcc -Wall -c part{i}.c -o part{i}.o\r\n"
def write(name, line):
    with open(f"{work}/{name}.out", "w", newline="") as out:
        for i in range(30000):
            out.write(line(i))
write("bare", plain)
# 30 files, each: 900 lines of compiling, then its 100 errors one after the other.
write("runs", lambda i: f"file{i // 1000}.c:{i % 1000 - 899}: error: number {i}\r\n" if i % 1000 >= 900 else plain(i))
write("switch", lambda i: f"file{(i // 10) % 10}.c:{(i // 100) % 400 + 1}: error: number {i}\r\n" if i % 10 == 0 else plain(i))
PY

# The scan's ms and the add-in's messages during the request, from one report.
figures() {
    python3 -c "
import json, sys
b = json.load(open(sys.argv[1]))['builds'][0]
print((b['requestEndUs'] - b['scanStartUs']) / 1000, sum(sum(m.values()) for m in b['messages'].values()),
      b['editorMsDuringBuild'])" "$1"
}

declare -A ms msgs host_ms
for case in bare runs switch; do
    for entry in "${dlls[@]}"; do
        name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
        zivrel_project "$work/$case.json" "echo done" "{\"directory\": $(zivrel_json_path "$src"),
            \"injectOutput\": $(zivrel_json_path "$work/$case.out"), \"openFiles\": [$(zivrel_json_path "$src/file0.c")]}"
        : > "$work/$case-$name.txt"
        n_runs=$runs; [ "$case" = switch ] && n_runs=${SWITCH_RUNS:-$runs}
        for i in $(seq "$n_runs"); do
            host "$dll" "$work/$case.json" "$work/$case-$name-$i.json"
            figures "$work/$case-$name-$i.json" >> "$work/$case-$name.txt"
        done
        ms[$case-$name]=$(awk '{print $1}' "$work/$case-$name.txt" | zivrel_median)
        msgs[$case-$name]=$(awk '{print $2}' "$work/$case-$name.txt" | zivrel_median)
        host_ms[$case-$name]=$(awk '{print $3}' "$work/$case-$name.txt" | zivrel_median)
    done
done

echo "== scan of 30,000 output lines (median of $runs, case switch of ${SWITCH_RUNS:-$runs}; new: this tree, old: $old_rev)"
printf '%-8s %-4s %-7s %-9s %-9s %-9s %-10s %-10s %-10s\n' case dll errors scan_ms host_ms messages per_line per_error ms_per_error
for case in bare runs switch; do
    errors=$([ "$case" = bare ] && echo 0 || echo 3000)
    for name in new old; do
        m=${ms[$case-$name]} n=${msgs[$case-$name]}
        if [ "$errors" = 0 ]; then per_error=- ms_error=-; else
            per_error=$(printf '%.1f' "$(echo "($n - ${msgs[bare-$name]}) / $errors" | bc -l)")
            ms_error=$(printf '%.2f' "$(echo "($m - ${ms[bare-$name]}) / $errors" | bc -l)")
        fi
        printf '%-8s %-4s %-7s %-9.0f %-9.0f %-9s %-10.2f %-10s %-10s\n' "$case" "$name" "$errors" "$m" "${host_ms[$case-$name]}" "$n" \
            "$(echo "$n / 30000" | bc -l)" "$per_error" "$ms_error"
    done
done
printf 'one message from the worker to the host thread and back (old bare read: scan time / messages): %.3f ms\n' \
    "$(echo "${ms[bare-old]} / ${msgs[bare-old]}" | bc -l)"
echo "(host_ms: the stand-in's own time in its editors' handlers during the request, painting included;"
echo " per_line: messages per output line; per_error and ms_per_error: beyond the same add-in's bare read)"
