#!/usr/bin/env bash
# Figures of a build's end under Wine, earlier add-ins beside this tree's, in one run (runs of the
# variants interleaved). Prints them; fails on nothing but a broken run:
#  1. request to return for `cmd /k echo done`: the first build of a new IDE, made at once after
#     install and 1 s after it, and later builds (builds 2 to 6 of one IDE);
#  2. prompt to last row: from the moment `emit lines 3000` has printed its last row to that row being
#     in the output window;
#  3. the floors, in the same run (tests/tools/floor.exe, one round of it between the add-ins' runs):
#     `cmd /k echo done` with its input at end of file in a fresh console without a window, once after
#     one call answered by the new console (the output code page set, as a build needs it before its
#     first byte) and once with nothing before the command; and in an existing console.
#  4. `cmd /c` starting a GUI program last (`emit text started & start gui_wait sleep 3000 & emit stamp`),
#     and the same without the GUI program: request to return, and from the last command's stamp (the
#     interpreter's end, within a few ms) to the request's return.
# Usage: bench/end-figures.sh [RUNS] [REV...]   (medians of RUNS runs, default 5; the earlier add-ins are
# built from each REV's own sources, default main)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-5}
shift || true
revs=("$@")
[ ${#revs[@]} -gt 0 ] || revs=(main)
bin=$root/out/windows
[ -x "$bin/testhost.exe" ] || { echo "build the windows tree first (scripts/test or cmake --build out/windows)" >&2; exit 1; }
names=(); dlls=()
for rev in "${revs[@]}"; do names+=("$rev"); dlls+=("$(zivrel_old_addin "$rev")"); done
names+=(this-tree); dlls+=("$bin/Make_Zivrel.dll")
zivrel_new_run
zivrel_start_display
trap zivrel_stop_display EXIT
work=$ZIVREL_OUT/bench/end
rm -rf "$work"; mkdir -p "$work"
emit=$(zivrel_winpath "$bin/emit.exe")
floor=$(zivrel_winpath "$bin/floor.exe")
gui=$(zivrel_winpath "$bin/gui_wait.exe")

host() {  # host DLL PROJECT REPORT [ARGS...]
    local dll=$1 project=$2 report=$3; shift 3
    wine "$bin/testhost.exe" --addin "$dll" --project "$project" --report "$report" "$@" \
        2> >(grep -v 'Read access denied' >&2)
}
field() { python3 -c "import json,sys; r=json.load(open(sys.argv[1])); print($2)" "$1"; }

zivrel_project "$work/done.json" "echo done"
wine "$bin/testhost.exe" --addin "${dlls[-1]}" --project "$work/done.json" --report "$work/warm.json" >/dev/null 2>&1 || true
for i in $(seq "$runs"); do
    for v in "${!names[@]}"; do
        n=${names[$v]}
        host "${dlls[$v]}" "$work/done.json" "$work/first-$n-$i.json"
        field "$work/first-$n-$i.json" "r['builds'][0]['requestMs']" >> "$work/first-$n.txt"
        host "${dlls[$v]}" "$work/done.json" "$work/later1s-$n-$i.json" --first-request-after 1000
        field "$work/later1s-$n-$i.json" "r['builds'][0]['requestMs']" >> "$work/first1s-$n.txt"
        host "${dlls[$v]}" "$work/done.json" "$work/repeat-$n-$i.json" --repeat 6
        field "$work/repeat-$n-$i.json" "'\n'.join(str(b['requestMs']) for b in r['builds'][1:])" >> "$work/later-$n.txt"
        stamp=$work/stamp-$n-$i
        zivrel_project "$work/rows-$n.json" "$emit lines 3000 stamp $(zivrel_winpath "$stamp")"
        host "${dlls[$v]}" "$work/rows-$n.json" "$work/rows-$n-$i.json"
        field "$work/rows-$n-$i.json" "(r['builds'][0]['lastAppendUs'] - $(cat "$stamp")) / 1000" >> "$work/rows-$n.txt"
        missing=$(field "$work/rows-$n-$i.json" \
            "3000 - sum(1 for l in r['output'] if l['text'].startswith('line '))")
        [ "$missing" = 0 ] || echo "$n run $i: $missing of 3000 rows missing" >&2
        for kind in gui plain; do
            stamp=$work/stamp-$kind-$n-$i
            start=""; [ "$kind" = gui ] && start=" & start $gui sleep 3000"
            zivrel_project "$work/$kind-$n.json" "$emit text started$start & $emit stamp $(zivrel_winpath "$stamp")" \
                '{"toolPrefix": "cmd /c"}'
            host "${dlls[$v]}" "$work/$kind-$n.json" "$work/$kind-$n-$i.json"
            field "$work/$kind-$n-$i.json" "r['builds'][0]['requestMs']" >> "$work/$kind-$n.txt"
            field "$work/$kind-$n-$i.json" "(r['builds'][0]['requestEndUs'] - $(cat "$stamp")) / 1000" >> "$work/$kind-end-$n.txt"
        done
    done
    # Two rounds: one fresh console made ready first, one not; 5 runs in each existing console.
    wine "$bin/floor.exe" "$(zivrel_winpath "$work/floor-$i.txt")" 2 5 cmd /k echo done ||
        echo "floor run $i failed" >&2
done

range() { sort -g "$1" | awk '{a[NR]=$1} END {printf "%.0f (%.0f-%.0f)", a[int((NR+1)/2)], a[1], a[NR]}'; }
echo "== request to return, cmd /k echo done, ms: median (lowest-highest) of $runs runs; later: builds 2-6 of each run"
printf '%-12s %-22s %-22s %-22s %-22s\n' add-in first-at-once first-1s-after-install later prompt-to-last-row-3000
for n in "${names[@]}"; do
    printf '%-12s %-22s %-22s %-22s %-22s\n' "$n" "$(range "$work/first-$n.txt")" "$(range "$work/first1s-$n.txt")" \
        "$(range "$work/later-$n.txt")" "$(range "$work/rows-$n.txt")"
done
echo "== floors, cmd /k echo done without the add-in, ms: median (lowest-highest) of $runs runs (existing: 5 a run)"
for kind in fresh-ready fresh-bare existing; do
    cat "$work"/floor-*.txt | awk -v k="$kind" '$1 == k {print $2}' > "$work/floor-$kind.txt"
    printf '%-12s %s\n' "$kind" "$(range "$work/floor-$kind.txt")"
done
echo "== cmd /c, a GUI program started last, and the same without it, ms: median (lowest-highest) of $runs runs"
printf '%-12s %-22s %-22s %-22s %-22s\n' add-in gui-request gui-end-to-return plain-request plain-end-to-return
for n in "${names[@]}"; do
    printf '%-12s %-22s %-22s %-22s %-22s\n' "$n" "$(range "$work/gui-$n.txt")" "$(range "$work/gui-end-$n.txt")" \
        "$(range "$work/plain-$n.txt")" "$(range "$work/plain-end-$n.txt")"
done
