#!/usr/bin/env bash
# Figures of the console follower in the host stand-in under Wine, the add-in of this tree ("new")
# beside an earlier one ("old", OLD_REV's own sources, main by default) in the same run. Prints them;
# fails on nothing but a broken run.
#  1. the full-speed printer: ROWS rows of 60 characters as fast as the program prints them, through
#     each add-in and alone in a console of the same size (511 x 1,000, set and checked from inside it
#     by launch.exe) that nobody looks at: rows per second, the ratio to alone, rows missing from the
#     window and gap lines;
#  2. one write of 3,000 rows and one of 1,200 rows, each after rows that were copied and followed by
#     slow rows, once into a fresh console and once into a full one: rows lost, the gap line and where
#     it stands, and whether the rows after the burst all arrived;
#  3. request to return for `cmd /k echo done`;
#  4. what the follower's console calls cost in a 511 x 1,000 console (the old character read beside
#     the cell read of characters and attributes, with and without the ANSI conversion).
# Usage: bench/follower.sh [RUNS [OLD_REV]]   (RUNS runs of each, default 3; ROWS=N for the printer;
# SECTIONS=13 for sections 1 and 3 only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-3}
old_rev=$(git -C "$root" rev-parse --short "${2:-main}")
rows=${ROWS:-30000}
sections=${SECTIONS:-1234}
bin=$root/out/windows
[ -x "$bin/testhost.exe" ] || { echo "build the windows tree first (scripts/test or cmake --build out/windows)" >&2; exit 1; }
zivrel_start_display
trap zivrel_stop_display EXIT
work=$ZIVREL_OUT/bench/follower
rm -rf "$work"; mkdir -p "$work"
emit=$(zivrel_winpath "$bin/emit.exe")
old_dll=$(zivrel_old_addin "$old_rev")
dlls=("new:$bin/Make_Zivrel.dll" "old:$old_dll")
echo "new: this tree; old: $old_rev"

host() {  # host DLL PROJECT REPORT
    wine "$bin/testhost.exe" --addin "$1" --project "$2" --report "$3" --timeout 600000 \
        2> >(grep -v 'Read access denied' >&2) || true
}
rate() {  # rate START_FILE END_FILE COUNT: rows per second, or 0 when the program did not finish
    python3 -c "import os,sys; ok=all(os.path.exists(f) for f in sys.argv[1:3]); print(int(int(sys.argv[3]) / ((int(open(sys.argv[2]).read()) - int(open(sys.argv[1]).read())) / 1e6)) if ok else 0)" "$1" "$2" "$3"
}

if [[ $sections == *1* ]]; then
echo "== 1. the full-speed printer: $rows rows of 60 characters (median of $runs; runs interleaved)"
row=$(printf 'x%.0s' $(seq 53))
: > "$work/alone.txt"
for entry in "${dlls[@]}"; do : > "$work/fast-${entry%%:*}.txt"; done
for i in $(seq "$runs"); do
    for entry in "${dlls[@]}"; do
        name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
        a=$work/fast-a-$name-$i b=$work/fast-b-$name-$i
        zivrel_project "$work/fast.json" "$emit stamp $(zivrel_winpath "$a") named $rows $row stamp $(zivrel_winpath "$b")"
        host "$dll" "$work/fast.json" "$work/fast-$name-$i.json"
        missing=$(python3 -c "
import json,sys,re
r=json.load(open(sys.argv[1])); t=[l['text'] for l in r['output']]
seen=set(int(x[len(sys.argv[2]):]) for x in t if x.startswith(sys.argv[2]) and x[len(sys.argv[2]):].isdigit())
gaps=sum(1 for x in t if x=='rows may be missing here' or re.fullmatch(r'at least \d+ rows lost', x))
print(int(sys.argv[3]) - len(seen), gaps)" "$work/fast-$name-$i.json" "$row" "$rows" || echo "? ?")
        echo "$(rate "$a" "$b" "$rows") $missing" >> "$work/fast-$name.txt"
    done
    a=$work/bare-a-$i b=$work/bare-b-$i
    # launch.exe sizes its console from inside and prints the size it checked ("console 511x1000").
    wine "$(zivrel_winpath "$bin/launch.exe")" 511 1000 "$emit" stamp "$(zivrel_winpath "$a")" named "$rows" "$row" \
        stamp "$(zivrel_winpath "$b")" | tr -d '\r' > "$work/alone-size.txt"
    rate "$a" "$b" "$rows" >> "$work/alone.txt"
done
alone=$(zivrel_median < "$work/alone.txt")
echo "alone in a console of $(sed -n 's/^console //p' "$work/alone-size.txt") as the program saw it: $alone rows/s (runs: $(tr '\n' ' ' < "$work/alone.txt"))"
for entry in "${dlls[@]}"; do
    name=${entry%%:*}
    through=$(awk '{print $1}' "$work/fast-$name.txt" | zivrel_median)
    printf '%s: %s rows/s (runs: %s), ratio to alone %s; rows missing (median) %s, gap lines %s\n' "$name" "$through" \
        "$(awk '{printf "%s ", $1}' "$work/fast-$name.txt")" "$(python3 -c "print(round($through / max($alone, 1), 2))")" \
        "$(awk '{print $2}' "$work/fast-$name.txt" | zivrel_median)" "$(awk '{print $3}' "$work/fast-$name.txt" | zivrel_median)"
done

fi

if [[ $sections == *2* ]]; then
echo "== 2. bursts larger than the console (one run each)"
for burst in 3000 1200; do
    for where in fresh full; do
        if [ "$where" = fresh ]; then
            command="$emit burst $burst b- paced 30 20 c-"
        else
            command="$emit paced 1100 0 a- sleep 300 burst $burst b- paced 30 20 c-"
        fi
        for entry in "${dlls[@]}"; do
            name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
            zivrel_project "$work/burst.json" "$command"
            host "$dll" "$work/burst.json" "$work/burst-$burst-$where-$name.json"
            python3 - "$work/burst-$burst-$where-$name.json" "$burst" "$where" "$name" <<'PY'
import json, re, sys
r = json.load(open(sys.argv[1])); n = int(sys.argv[2])
t = [l['text'] for l in r['output']]
def num(x, p): return int(x[len(p):]) if x.startswith(p) and x[len(p):].isdigit() else 0
b = [num(x, 'b-') for x in t if num(x, 'b-')]
a = [num(x, 'a-') for x in t if num(x, 'a-')]
c = [num(x, 'c-') for x in t if num(x, 'c-')]
gaps = [(i, x) for i, x in enumerate(t) if x == 'rows may be missing here' or re.fullmatch(r'at least \d+ rows lost', x)]
places = ['"%s" between "%s" and "%s"' % (x, t[i - 1], t[i + 1] if i + 1 < len(t) else '<end>') for i, x in gaps]
ok_a = a == list(range(1, len(a) + 1)) and (sys.argv[3] == 'fresh' or len(a) == 1100)
ok_b = b == list(range(b[0], n + 1)) if b else False
print('%s, burst of %d into a %s console: %d of %d burst rows lost (the console holds 1,000); rows before it %s, '
      'rows after it %d of 30; %s' % (sys.argv[4], n, sys.argv[3], n - len(b), n, 'whole' if ok_a else 'NOT whole',
      len(c), '; '.join(places) if places else 'no gap line'))
PY
        done
    done
done

fi

if [[ $sections == *3* ]]; then
echo "== 3. request to return, cmd /k echo done (median of $runs, ms)"
for entry in "${dlls[@]}"; do
    name=${entry%%:*} dll=$(zivrel_winpath "${entry#*:}")
    zivrel_project "$work/echo.json" "echo done"
    for i in $(seq "$runs"); do
        host "$dll" "$work/echo.json" "$work/echo-$name-$i.json"
        python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['builds'][0]['requestMs'])" "$work/echo-$name-$i.json"
    done | zivrel_median | xargs printf '%s: %s ms\n' "$name"
done

fi

if [[ $sections == *4* ]]; then
echo "== 4. console calls in a 511 x 1000 console (median of $runs runs of 50 calls, microseconds a call)"
for i in $(seq "$runs"); do
    wine "$(zivrel_winpath "$bin/launch.exe")" 511 1000 "$(zivrel_winpath "$bin/read_cost.exe")" "$(zivrel_winpath "$work/cost-$i.txt")" 50 |
        tr -d '\r' | sed 's/^console /measured in a console of /'
done
for name in $(awk '{print $1}' "$work/cost-1.txt"); do
    printf '%-28s %s\n' "$name" "$(cat "$work"/cost-*.txt | awk -v n="$name" '$1 == n {print $3}' | zivrel_median)"
done
fi
