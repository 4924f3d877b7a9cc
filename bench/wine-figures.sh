#!/usr/bin/env bash
# Figures of the add-in at work in the host stand-in under Wine (prints them; fails on nothing but a
# broken run):
#  1. the host thread's processor time while a 10 s build runs, as a share of the build's length;
#  2. the time from the prompt appearing to the rows being in the output window, 300 and 3000 rows;
#  3. the scan and marking of 3,000 and 30,000 output lines, one error in ten (lines per second).
# Usage: bench/wine-figures.sh [RUNS]   (medians of RUNS runs; default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-5}
bin=$root/out/windows
[ -x "$bin/testhost.exe" ] || { echo "build the windows tree first (scripts/test or cmake --build out/windows)" >&2; exit 1; }
zivrel_start_display
trap zivrel_stop_display EXIT
work=$ZIVREL_OUT/bench/wine
rm -rf "$work"; mkdir -p "$work"
emit=$(zivrel_winpath "$bin/emit.exe")

field() { python3 -c "import json,sys; r=json.load(open(sys.argv[1])); b=r['builds'][0]; print($2)" "$1"; }
host() {  # host PROJECT REPORT
    wine "$bin/testhost.exe" --addin "$bin/Make_Zivrel.dll" --project "$1" --report "$2" \
        2> >(grep -v 'Read access denied' >&2)
}

echo "== 1. host thread processor time during a 10 s build (median of $runs)"
for i in $(seq "$runs"); do
    zivrel_project "$work/idle.json" "$emit sleep 10000"
    host "$work/idle.json" "$work/idle-$i.json"
    field "$work/idle-$i.json" "b['hostThreadCpuMs'], b['requestMs']"
done > "$work/idle.txt"
cpu=$(awk '{print $1}' "$work/idle.txt" | zivrel_median)
len=$(awk '{print $2}' "$work/idle.txt" | zivrel_median)
printf 'host thread: %s ms of processor time in a %s ms build = %.3f%% (goal: under 1%%)\n' "$cpu" "$len" \
    "$(echo "100 * $cpu / $len" | bc -l)"

echo "== 2. prompt to output window (median of $runs)"
printf '%-6s %-22s %-22s\n' rows prompt_to_last_row_ms copy_first_to_last_ms
for rows in 300 3000; do
    : > "$work/capture-$rows.txt"
    for i in $(seq "$runs"); do
        stamp=$work/stamp-$rows-$i
        zivrel_project "$work/capture.json" "$emit lines $rows stamp $(zivrel_winpath "$stamp")"
        host "$work/capture.json" "$work/capture-$rows-$i.json"
        echo "$(field "$work/capture-$rows-$i.json" "(b['lastAppendUs'] - $(cat "$stamp")) / 1000, (b['lastAppendUs'] - b['firstRowAppendUs']) / 1000")" >> "$work/capture-$rows.txt"
    done
    printf '%-6s %-22.1f %-22.1f\n' "$rows" "$(awk '{print $1}' "$work/capture-$rows.txt" | tr -d ',' | zivrel_median)" \
        "$(awk '{print $2}' "$work/capture-$rows.txt" | zivrel_median)"
done
echo "(the prompt is looked for every 250 ms once the first 1111 ms have passed: up to 250 ms of the first column is that wait)"

echo "== 3. scan and marking, one error in ten (median of $runs)"
src=$work/src; mkdir -p "$src"
for f in 0 1 2 3 4 5 6 7 8 9; do seq 1 400 | sed 's/^/line /' > "$src/file$f.c"; done
printf '%-7s %-8s %-12s %-12s\n' lines errors scan_ms lines_per_s
for lines in 3000 30000; do
    python3 - "$work/output-$lines.txt" "$lines" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "w", newline="") as out:
    for i in range(n):
        if i % 10 == 0:
            out.write(f"file{(i // 10) % 10}.c:{(i // 100) % 400 + 1}: error: number {i}\r\n")
        else:
            out.write(f"tcc -Wall -c part{i}.c -o part{i}.o\r\n")
PY
    : > "$work/scan-$lines.txt"
    for i in $(seq "$runs"); do
        zivrel_project "$work/scan.json" "echo done" "{\"directory\": $(zivrel_json_path "$src"),
            \"injectOutput\": $(zivrel_json_path "$work/output-$lines.txt"), \"openFiles\": [$(zivrel_json_path "$src/file0.c")]}"
        host "$work/scan.json" "$work/scan-$lines-$i.json"
        field "$work/scan-$lines-$i.json" "(b['requestEndUs'] - b['scanStartUs']) / 1000" >> "$work/scan-$lines.txt"
    done
    ms=$(zivrel_median < "$work/scan-$lines.txt")
    printf '%-7s %-8s %-12.1f %-12.0f\n' "$lines" "$((lines / 10))" "$ms" "$(echo "$lines * 1000 / $ms" | bc -l)"
done
