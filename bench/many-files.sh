#!/usr/bin/env bash
# The scan of a build that names a thousand files, under Wine through the host stand-in: 10,000 errors,
# ten rounds over 1,000 existing files (f0.c:1 ... f999.c:1, then line 2 of each, ...), put into the
# output window by the stand-in (project key injectOutput) and scanned as a build's; one file open
# before the build. For this tree's add-in and, when OLD_RUNS > 0, an earlier one (OLD_REV, built into
# out/bench/old), which opens every file: the scan's time (the output window's line count asked to the
# request's end), the files the host was asked to open, the output lines linked, the error list's
# entries, the longest gap between two pumps of the scan, and the add-in's last output line.
# Usage: bench/many-files.sh [RUNS [OLD_REV [OLD_RUNS]]]   (medians of RUNS runs, default 3; OLD_REV
# default c8885c2; OLD_RUNS default 1: about a minute and a half a run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-3}
old_rev=${2:-c8885c2}
old_runs=${3:-1}
bin=$root/out/windows
[ -x "$bin/testhost.exe" ] || { echo "build the windows tree first (scripts/test or cmake --build out/windows)" >&2; exit 1; }
zivrel_start_display
trap zivrel_stop_display EXIT
work=$ZIVREL_OUT/bench/many-files
rm -rf "$work"; mkdir -p "$work/src"

for f in $(seq 0 999); do seq 1 20 | sed 's/^/line /' > "$work/src/f$f.c"; done
python3 - "$work" <<'PY'
import sys
with open(f"{sys.argv[1]}/errors.out", "w", newline="") as out:
    for round in range(1, 11):
        for f in range(1000):
            out.write(f"f{f}.c:{round}: error: number {round * 1000 + f}\r\n")
PY
zivrel_project "$work/project.json" "echo done" "{\"directory\": $(zivrel_json_path "$work/src"),
    \"injectOutput\": $(zivrel_json_path "$work/errors.out"), \"openFiles\": [$(zivrel_json_path "$work/src/f0.c")]}"

figures() {
    python3 -c "
import json, sys
r = json.load(open(sys.argv[1]))
b = r['builds'][0]
lines = [l['text'] for l in r['output'] if l['text']]
print((b['requestEndUs'] - b['scanStartUs']) / 1e6, len(r['opened']), sum(1 for l in r['output'] if l['link']),
      len(r['markerList']), b['longestScanGapMs'], '|', lines[-1] if lines else '')" "$1"
}

run_dll() {  # NAME DLL RUNS
    : > "$work/$1.txt"
    for i in $(seq "$3"); do
        wine "$bin/testhost.exe" --addin "$(zivrel_winpath "$2")" --project "$work/project.json" \
            --report "$work/$1-$i.json" --timeout 900000 2> >(grep -v 'Read access denied' >&2)
        figures "$work/$1-$i.json" >> "$work/$1.txt"
    done
}

run_dll new "$bin/Make_Zivrel.dll" "$runs"
[ "$old_runs" -gt 0 ] && run_dll old "$(zivrel_old_addin "$old_rev")" "$old_runs"

echo "== 10,000 errors over 1,000 files (median of $runs runs; old: $old_rev, median of $old_runs)"
printf '%-5s %-9s %-7s %-8s %-7s %-8s\n' dll scan_s opened linked listed gap_ms
for name in new old; do
    [ -s "$work/$name.txt" ] || continue
    printf '%-5s %-9s %-7s %-8s %-7s %-8s\n' "$name" \
        "$(awk '{print $1}' "$work/$name.txt" | zivrel_median)" "$(awk '{print $2}' "$work/$name.txt" | zivrel_median)" \
        "$(awk '{print $3}' "$work/$name.txt" | zivrel_median)" "$(awk '{print $4}' "$work/$name.txt" | zivrel_median)" \
        "$(awk '{print $5}' "$work/$name.txt" | zivrel_median)"
    echo "      last line: $(head -1 "$work/$name.txt" | sed 's/.*| //')"
done
