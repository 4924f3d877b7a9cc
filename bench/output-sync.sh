#!/usr/bin/env bash
# What `make -j` with and without output sync prints around a recursive build's errors, and what links,
# through the add-in in the host stand-in under Wine, with the make and tcc of scripts/toolchain.
# Prints them; fails on nothing but a broken run.
#  1. two sibling sub-makes (a/ and b/, each compiling one.c, a util.c with one error, the same name in
#     both, and two.c), run by a top make with -k -j4 and each of -O, -Orecurse, -Oline, none and
#     -O --no-print-directory:
#     per run, whether each error line stood with both sub-makes' folders open (entered, not yet left),
#     whether it linked its own folder's util.c, nothing (the line naming the name in two folders
#     said so) or the other folder's;
#  2. one target whose held output is a flood: `make -k -j4 -O`, a recipe printing 5,000 rows of 24
#     characters with an error at rows 1,000, 2,500 and 4,000: rows that reached the window, gap lines,
#     which errors arrived and linked.
# Usage: bench/output-sync.sh [RUNS]   (RUNS runs of each, default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/env.sh"
runs=${1:-5}
bin=$root/out/windows
[ -x "$bin/testhost.exe" ] || { echo "build the windows tree first (scripts/test or cmake --build out/windows)" >&2; exit 1; }
"$root/scripts/toolchain" >/dev/null
make_exe=$(zivrel_winpath "$ZIVREL_OUT/toolchain/bin/make.exe")
tcc_exe=$(zivrel_winpath "$ZIVREL_OUT/toolchain/bin/tcc.exe")
emit=$(zivrel_winpath "$bin/emit.exe")
zivrel_start_display
trap zivrel_stop_display EXIT
work=$ZIVREL_OUT/bench/output-sync
rm -rf "$work"; mkdir -p "$work"

host() {  # host PROJECT REPORT
    wine "$bin/testhost.exe" --addin "$bin/Make_Zivrel.dll" --project "$1" --report "$2" --timeout 300000 \
        2> >(grep -v 'Read access denied' >&2) || true
}

# ---------------------------------------------------------------- 1. sibling sub-makes
proj=$work/siblings
mkdir -p "$proj/a" "$proj/b"
printf 'all: a b\na b:\n\t$(MAKE) -C $@\n.PHONY: all a b\n' > "$proj/Makefile"
for d in a b; do
    printf 'all: one.o util.o two.o\n%%.o: %%.c\n\t$(CC) -c $< -o $@\n' > "$proj/$d/Makefile"
    for f in one two; do printf 'int %s_%s(void) { return 1; }\n' "$f" "$d" > "$proj/$d/$f.c"; done
done
printf 'int f(void) {\n  int x = 1;\n  return y_in_a;\n}\n' > "$proj/a/util.c"
printf 'int g(void) {\n  int x = 1;\n  int z = 2;\n  x += z;\n  return y_in_b;\n}\n' > "$proj/b/util.c"

echo "== 1. two sibling sub-makes, make -k -j4 and output sync ($runs runs each)"
printf '%-28s %-6s %-40s %-40s\n' mode run "a/util.c:3 error" "b/util.c:5 error"
for mode in "-O" "-Orecurse" "-Oline" "none" "-O --no-print-directory"; do
    flags=$mode; [ "$mode" = none ] && flags=""
    for i in $(seq "$runs"); do
        rm -f "$proj"/a/*.o "$proj"/b/*.o
        zivrel_project "$work/siblings.json" "\"$make_exe\" -k -j4 $flags CC=$tcc_exe" \
            "{\"directory\": $(zivrel_json_path "$proj")}"
        report=$work/siblings-${mode// /_}-$i.json
        host "$work/siblings.json" "$report"
        python3 - "$report" "$mode" "$i" "$(zivrel_winpath "$proj")" <<'PY'
import json, sys
report, mode, run, proj = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].lower()
try:
    r = json.load(open(report))
    r["output"]
except (OSError, ValueError, KeyError):
    print("%-28s %-6s no report (the stand-in did not run)" % (mode, run))
    sys.exit(0)
lines = [l["text"] for l in r["output"]]
links = {}
for editor in r["editors"]:
    for link in editor["links"]:
        links[link["link"]] = (editor["path"].lower(), link["line"])
ambiguous = any("is in more than one folder" in t for t in lines)
def folder(text):
    t = text.replace("\\", "/").lower().rstrip("'\"`")
    return "a" if t.endswith("/a") else "b" if t.endswith("/b") else None
open_dirs = []
cells = {}
for i, text in enumerate(lines):
    if "Entering directory" in text and folder(text):
        open_dirs.append(folder(text))
    elif "Leaving directory" in text and folder(text) and folder(text) in open_dirs:
        open_dirs.remove(folder(text))
    for name, marker, own in (("a", "util.c:3: error", 2), ("b", "util.c:5: error", 4)):
        if marker in text and name not in cells:
            where = {(True, True): "both open", (True, False): "a open", (False, True): "b open",
                     (False, False): "none open"}[("a" in open_dirs, "b" in open_dirs)]
            target = links.get(r["output"][i]["link"])
            if target is None:
                got = "nothing" + (" (line said so)" if ambiguous else "")
            elif target == ((proj + "\\" + name + "\\util.c").replace("/", "\\"), own):
                got = "its own"
            else:
                got = "WRONG " + target[0]
            cells[name] = where + ", linked " + got
print("%-28s %-6s %-40s %-40s" % (mode, run, cells.get("a", "never printed"), cells.get("b", "never printed")))
PY
    done
done

# ---------------------------------------------------------------- 2. a flood of held output
flood=$work/flood
mkdir -p "$flood"
cat > "$flood/rows.txt" <<EOF
EOF
python3 - "$flood/rows.txt" <<'PY'
import sys
with open(sys.argv[1], "w", newline="\n") as out:
    for i in range(1, 5001):
        if i in (1000, 2500, 4000):
            out.write("main.c:%d: error: row %05d\n" % (i % 97 + 1, i))
        else:
            out.write("flood row %05d ........\n" % i)
PY
seq 1 100 | sed 's/^/source line /' > "$flood/main.c"
printf 'all: big other\nbig:\n\t%s file rows.txt\nother:\n\t%s text other-target\n.PHONY: all big other\n' \
    "$emit" "$emit" > "$flood/Makefile"
echo "== 2. one target's held output of 5,000 rows, make -k -j4 -O ($runs runs)"
printf '%-4s %-14s %-10s %-30s %s\n' run rows_arrived gap_lines "errors arrived (of 3)" "errors linked"
for i in $(seq "$runs"); do
    zivrel_project "$work/flood.json" "\"$make_exe\" -k -j4 -O" "{\"directory\": $(zivrel_json_path "$flood")}"
    host "$work/flood.json" "$work/flood-$i.json"
    python3 - "$work/flood-$i.json" "$i" <<'PY'
import json, sys
try:
    r = json.load(open(sys.argv[1]))
    out = r["output"]
except (OSError, ValueError, KeyError):
    print("%-4s no report (the stand-in did not run)" % sys.argv[2])
    sys.exit(0)
rows = sum(1 for l in out if l["text"].startswith("flood row ") or ": error: row " in l["text"])
gaps = sum(1 for l in out if l["text"] == "rows may be missing here" or (l["text"].startswith("at least ") and l["text"].endswith(" rows lost")))
errors = [l for l in out if ": error: row " in l["text"]]
linked = sum(1 for l in errors if l["link"] != 0)
print("%-4s %-14s %-10s %-30s %s" % (sys.argv[2], "%d of 5000" % rows, gaps, ", ".join(l["text"][-5:] for l in errors) or "none", linked))
PY
done
