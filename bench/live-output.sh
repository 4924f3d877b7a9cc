#!/usr/bin/env bash
# Figures of the live build output in the host stand-in under Wine, the add-in of this tree beside an
# earlier one (OLD_REV, built into out/bench/old) in the same run. Prints them; fails on nothing but a
# broken run.
#  1. request to return for `cmd /k echo done`;
#  2. a row printed by the build to that row in the output window (median, 95th percentile);
#  3. the prompt to the last row in the window, 3,000 rows;
#  4. the host thread's processor time during a 10 s build printing 100 rows a second;
#  5. 30,000 rows: whether all arrive, and how long the build takes;
#  6. the build's own speed: 100,000 rows of 60 characters as fast as it can, through each add-in (in its
#     511 x 1,000 console) and in consoles of other sizes that nobody looks at (Wine's default 80 x 150
#     among them), each size set and checked from inside the console by launch.exe.
# Usage: bench/live-output.sh [RUNS [OLD_REV]]   (medians of RUNS runs; default 5; the long runs of 5
# and 6 once each, or SPEED_RUNS times)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-5}
old_rev=${2:-288eca0}
bin=$root/out/windows
[ -x "$bin/testhost.exe" ] || { echo "build the windows tree first (scripts/test or cmake --build out/windows)" >&2; exit 1; }
zivrel_start_display
trap zivrel_stop_display EXIT
work=$ZIVREL_OUT/bench/live
rm -rf "$work"; mkdir -p "$work"
emit=$(zivrel_winpath "$bin/emit.exe")

old_dll=$(zivrel_old_addin "$old_rev")

py() {  # py REPORT CODE: CODE runs with r the report and b its first build
    python3 -c "import json,sys; r=json.load(open(sys.argv[1])); b=r['builds'][0]; $2" "$1"
}
host() {  # host DLL PROJECT REPORT
    wine "$bin/testhost.exe" --addin "$1" --project "$2" --report "$3" --timeout 600000 \
        2> >(grep -v 'Read access denied' >&2)
}
dlls=("new:$bin/Make_Zivrel.dll" "old:$old_dll")

echo "== 1. request to return, cmd /k echo done (median of $runs, ms)"
for entry in "${dlls[@]}"; do
    name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
    zivrel_project "$work/echo.json" "echo done"
    for i in $(seq "$runs"); do
        host "$dll" "$work/echo.json" "$work/echo-$name-$i.json"
        py "$work/echo-$name-$i.json" "print(b['requestMs'])"
    done | zivrel_median | xargs printf '%s: %s ms\n' "$name"
done

echo "== 2. a row printed to the row in the window (all rows of $runs builds of 100 rows 50 ms apart, ms)"
for entry in "${dlls[@]}"; do
    name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
    zivrel_project "$work/rows.json" "$emit stamped 100 50"
    : > "$work/delay-$name.txt"
    for i in $(seq "$runs"); do
        host "$dll" "$work/rows.json" "$work/rows-$name-$i.json"
        py "$work/rows-$name-$i.json" "
for l in r['output']:
    t = l['text']
    if t.startswith('stamp '): print((l['completedUs'] - int(t.split()[2])) / 1000)" >> "$work/delay-$name.txt"
    done
    printf '%s: median %s ms, 95th percentile %s ms (%s rows)\n' "$name" "$(zivrel_median < "$work/delay-$name.txt")" \
        "$(zivrel_percentile 95 < "$work/delay-$name.txt")" "$(wc -l < "$work/delay-$name.txt")"
done

echo "== 3. the prompt to the last row in the window, 3,000 rows (median of $runs, ms)"
for entry in "${dlls[@]}"; do
    name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
    for i in $(seq "$runs"); do
        stamp=$work/stamp-$name-$i
        zivrel_project "$work/prompt.json" "$emit lines 3000 stamp $(zivrel_winpath "$stamp")"
        host "$dll" "$work/prompt.json" "$work/prompt-$name-$i.json"
        py "$work/prompt-$name-$i.json" "print((b['lastAppendUs'] - $(cat "$stamp")) / 1000)"
    done | zivrel_median | xargs printf '%s: %s ms\n' "$name"
done

echo "== 4. host thread processor time, 10 s build printing 100 rows a second (median of $runs)"
for entry in "${dlls[@]}"; do
    name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
    zivrel_project "$work/steady.json" "$emit paced 1000 10 row"
    for i in $(seq "$runs"); do
        host "$dll" "$work/steady.json" "$work/steady-$name-$i.json"
        py "$work/steady-$name-$i.json" "print(100 * b['hostThreadCpuMs'] / b['requestMs'], 100 * b.get('editorMsDuringBuild', 0) / b['requestMs'], b['paintsDuringBuild'], r['outputCalls'][2])"
    done > "$work/steady-$name.txt"
    printf '%s: host thread %s %% of the build; the editors handling their messages (appending, scrolling, painting: the host'"'"'s own work) %s %% (wall); %s paints, %s texts appended\n' "$name" \
        "$(awk '{print $1}' "$work/steady-$name.txt" | zivrel_median)" "$(awk '{print $2}' "$work/steady-$name.txt" | zivrel_median)" \
        "$(awk '{print $3}' "$work/steady-$name.txt" | zivrel_median)" "$(awk '{print $4}' "$work/steady-$name.txt" | zivrel_median)"
done

echo "== 5. 30,000 rows (one run each)"
for entry in "${dlls[@]}"; do
    name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
    zivrel_project "$work/long.json" "$emit lines 30000"
    host "$dll" "$work/long.json" "$work/long-$name.json"
    py "$work/long-$name.json" "
rows = [l['text'] for l in r['output'] if l['text'].startswith('line ')]
whole = rows == ['line %d' % i for i in range(1, 30001)]
print('$name: %d of 30000 rows arrived, %s; build %.1f s' % (len(rows), 'whole and in order' if whole else 'NOT whole', b['requestMs'] / 1000))"
done

speed_runs=${SPEED_RUNS:-1}
echo "== 6. the build's own speed: 100,000 rows of 60 characters (median of $speed_runs, rows per second)"
row=$(printf 'x%.0s' $(seq 53))
speed() {  # speed START_FILE END_FILE: rows per second, or 0 when the program did not finish
    python3 -c "import os,sys; ok=all(os.path.exists(f) for f in sys.argv[1:3]); print(int(100000 / ((int(open(sys.argv[2]).read()) - int(open(sys.argv[1]).read())) / 1e6)) if ok else 0)" "$1" "$2"
}
for entry in "${dlls[@]}"; do
    name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
    for i in $(seq "$speed_runs"); do
        a=$work/fast-a-$name-$i b=$work/fast-b-$name-$i
        zivrel_project "$work/fast.json" "$emit stamp $(zivrel_winpath "$a") named 100000 $row stamp $(zivrel_winpath "$b")"
        host "$dll" "$work/fast.json" "$work/fast-$name-$i.json" || true  # the old one may overrun the limit
        lost=$(py "$work/fast-$name-$i.json" "print(100000 - sum(1 for l in r['output'] if l['text'].startswith('$row')))" || echo "?")
        echo "$(speed "$a" "$b") $lost"
    done > "$work/fast-$name.txt"
    printf 'through the %s add-in: %s rows/s, rows missing from the window (median): %s\n' "$name" \
        "$(awk '{print $1}' "$work/fast-$name.txt" | zivrel_median)" "$(awk '{print $2}' "$work/fast-$name.txt" | zivrel_median)"
done
for size in "0 0" "511 1000" "320 1000" "511 300"; do
    for i in $(seq "$speed_runs"); do
        a=$work/bare-a-$i b=$work/bare-b-$i
        # launch.exe sets the size from inside the console and prints the size it checked.
        # shellcheck disable=SC2086
        wine "$(zivrel_winpath "$bin/launch.exe")" $size "$(zivrel_winpath "$bin/emit.exe")" stamp "$(zivrel_winpath "$a")" named 100000 "$row" stamp "$(zivrel_winpath "$b")" |
            tr -d '\r' > "$work/bare-size.txt"
        speed "$a" "$b"
    done > "$work/bare-speed.txt"
    printf 'console %-9s alone (%s as the program saw it): %s rows/s\n' "$(echo "$size" | sed 's/^0 0$/default/; s/ /x/')" \
        "$(sed -n 's/^console //p' "$work/bare-size.txt")" "$(zivrel_median < "$work/bare-speed.txt")"
done
