#!/usr/bin/env bash
# Figures of the output scan under Wine through the host stand-in, the add-in of this tree beside an
# earlier one (OLD_REV, built into out/bench/old) in the same run. 30,000 output lines put into the
# output window by the stand-in (project key injectOutput), then scanned as a build's:
#  a. the bare read: no error at all;
#  b. errors as a compiler prints them: 3,000 errors in runs of 100 consecutive errors per file, 30 files;
#  c. every error in another file than the last: one line in ten an error, ten files in rotation.
# Each case through this tree's add-in ("new"), the same with the host's queue hidden from it during
# the scan ("nopump": the stand-in's --hide-queue-during-scan, a scan that serves no message), and
# OLD_REV's ("old"). For each: the scan's time (the output window's line count asked to the request's
# end), the stand-in's own time in its editors (painting, its repaint timers) in the same request, its
# paints during the scan, the messages the add-in sent to the host's windows during the request (the
# stand-in's counts), per line and, for b and c, per error beyond the bare read's; for the new add-in
# the pumps during the scan, the longest gap between two pumps, the same less the longest single call
# into the host inside it, and the longest such call.
# Then the host's thread during a 10 s build printing 100 rows a second, and one printing nothing (the
# add-in's wait alone, with next to no work of the stand-in's): its processor time and the wall time
# of the stand-in's editors' own work (appending, scrolling, drawing) in the same build. (Under Wine
# the editors' wall time exceeds the thread's processor time, as their X calls wait: the add-in's own
# part cannot be had by subtraction; the build printing nothing bounds it.)
# Usage: bench/scan-figures.sh [RUNS [OLD_REV]]   (medians of RUNS runs; default 3; OLD_REV default e077eec;
# case c, minutes a run through the old add-in, SWITCH_RUNS times, default RUNS; CASES="bare runs" for
# some cases only, STEADY=0 without the 10 s builds; each run's scan time is printed after the table)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-3}
old_rev=${2:-e077eec}
bin=$root/out/windows
[ -x "$bin/testhost.exe" ] || { echo "build the windows tree first (scripts/test or cmake --build out/windows)" >&2; exit 1; }
zivrel_start_display
trap zivrel_stop_display EXIT
work=$ZIVREL_OUT/bench/scan
rm -rf "$work"; mkdir -p "$work"

new_dll=$bin/Make_Zivrel.dll
dlls=("new:$new_dll" "nopump:$new_dll" "old:$(zivrel_old_addin "$old_rev")")

host() {  # host DLL PROJECT REPORT [ARGS...]
    wine "$bin/testhost.exe" --addin "$1" --project "$2" --report "$3" --timeout 900000 "${@:4}" \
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

# From one report: the scan's ms, the add-in's messages during the request, the editors' own ms, the
# paints during the scan, its pumps, the longest gap between pumps, the same outside the longest host
# call in it, the longest host call.
figures() {
    python3 -c "
import json, sys
b = json.load(open(sys.argv[1]))['builds'][0]
print((b['requestEndUs'] - b['scanStartUs']) / 1000, sum(sum(m.values()) for m in b['messages'].values()),
      b['editorMsDuringBuild'], b['paintsDuringScan'], b['scanPumps'], b['longestScanGapMs'],
      b['longestScanGapOutsideCallsMs'], b['longestHostCallMs'])" "$1"
}
fields=(ms msgs host_ms paints pumps gap gap_out call)

cases=(${CASES:-bare runs switch})
declare -A fig
for case in "${cases[@]}"; do
    for entry in "${dlls[@]}"; do
        name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
        args=(); [ "$name" = nopump ] && args=(--hide-queue-during-scan)
        zivrel_project "$work/$case.json" "echo done" "{\"directory\": $(zivrel_json_path "$src"),
            \"injectOutput\": $(zivrel_json_path "$work/$case.out"), \"openFiles\": [$(zivrel_json_path "$src/file0.c")]}"
        : > "$work/$case-$name.txt"
        n_runs=$runs; [ "$case" = switch ] && [ "$name" = old ] && n_runs=${SWITCH_RUNS:-$runs}
        for i in $(seq "$n_runs"); do
            host "$dll" "$work/$case.json" "$work/$case-$name-$i.json" "${args[@]}"
            figures "$work/$case-$name-$i.json" >> "$work/$case-$name.txt"
        done
        for f in "${!fields[@]}"; do
            fig[$case-$name-${fields[$f]}]=$(awk -v c=$((f + 1)) '{print $c}' "$work/$case-$name.txt" | zivrel_median)
        done
    done
done

echo "== scan of 30,000 output lines (median of $runs, the old add-in's case switch of ${SWITCH_RUNS:-$runs}; new: this tree, nopump: the same serving no message during the scan, old: $old_rev)"
printf '%-7s %-7s %-7s %-9s %-9s %-7s %-9s %-9s %-10s %-6s %-7s %-11s %-8s\n' case dll errors scan_ms host_ms paints messages per_line \
    per_error pumps gap_ms gap_out_ms call_ms
for case in "${cases[@]}"; do
    errors=$([ "$case" = bare ] && echo 0 || echo 3000)
    for name in new nopump old; do
        m=${fig[$case-$name-ms]} n=${fig[$case-$name-msgs]}
        if [ "$errors" = 0 ] || [ -z "${fig[bare-$name-msgs]:-}" ]; then per_error=-; else
            per_error=$(printf '%.1f' "$(echo "($n - ${fig[bare-$name-msgs]}) / $errors" | bc -l)")
        fi
        # The old add-in's host thread sleeps in its wait loop between messages: no pumps to measure.
        if [ "$name" = new ]; then
            pumps=${fig[$case-$name-pumps]} gap=${fig[$case-$name-gap]} gap_out=${fig[$case-$name-gap_out]} call=${fig[$case-$name-call]}
        else pumps=- gap=- gap_out=- call=-; fi
        printf '%-7s %-7s %-7s %-9.0f %-9.0f %-7s %-9s %-9.2f %-10s %-6s %-7s %-11s %-8s\n' "$case" "$name" "$errors" "$m" \
            "${fig[$case-$name-host_ms]}" "${fig[$case-$name-paints]}" "$n" "$(echo "$n / 30000" | bc -l)" "$per_error" \
            "$pumps" "$gap" "$gap_out" "$call"
    done
    printf '%-7s new / nopump: %.2f; old / new: %.1f\n' "$case" "$(echo "${fig[$case-new-ms]} / ${fig[$case-nopump-ms]}" | bc -l)" \
        "$(echo "${fig[$case-old-ms]} / ${fig[$case-new-ms]}" | bc -l)"
done
echo "(host_ms: the stand-in's own time in its editors' handlers during the request, painting included; paints: during the"
echo " scan; per_line: messages per output line; per_error: beyond the same add-in's bare read; gap_ms: the longest time"
echo " between two pumps of the scan, gap_out_ms: the same less the longest host call inside it, call_ms: the longest host call)"

echo "== each run's scan time, ms"
for case in "${cases[@]}"; do
    for name in new nopump old; do
        printf '%-7s %-7s %s\n' "$case" "$name" "$(awk '{printf "%.0f ", $1}' "$work/$case-$name.txt")"
    done
done
[ "${STEADY:-1}" = 0 ] && exit 0

echo "== the host's thread during a 10 s build (median of $runs): processor time, the editors' own time"
emit=$(zivrel_winpath "$bin/emit.exe")
for build in "paced 1000 10 row:100 rows a second" "sleep 10000:printing nothing"; do
    tag=$(echo "${build%% *}")
    for entry in "new:$new_dll" "old:${dlls[2]#*:}"; do
        name=$tag-${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
        zivrel_project "$work/steady.json" "$emit ${build%%:*}"
        for i in $(seq "$runs"); do
            host "$dll" "$work/steady.json" "$work/steady-$name-$i.json"
            python3 -c "
import json, sys
b = json.load(open(sys.argv[1]))['builds'][0]
cpu, editors, ms = b['hostThreadCpuMs'], b['editorMsDuringBuild'], b['requestMs']
print(100 * cpu / ms, 100 * editors / ms, b['paintsDuringBuild'])" "$work/steady-$name-$i.json"
        done > "$work/steady-$name.txt"
        printf '%-4s %-20s host thread %.2f %% processor time; the editors (the stand-in'"'"'s own work, wall) %.2f %%; %s paints\n' \
            "${entry%%:*}" "${build#*:}:" "$(awk '{print $1}' "$work/steady-$name.txt" | zivrel_median)" \
            "$(awk '{print $2}' "$work/steady-$name.txt" | zivrel_median)" "$(awk '{print $3}' "$work/steady-$name.txt" | zivrel_median)"
    done
done
