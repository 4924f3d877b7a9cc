# Shell helpers the project's scripts share: Wine paths, project files for the host stand-in, medians.
# Sourced (scripts/env.sh sources it), never run.

# zivrel_winpath PATH: how Wine names a Linux path ("/a/b" -> "Z:\a\b").
zivrel_winpath() { printf 'Z:%s' "${1//\//\\}"; }

# zivrel_project FILE ARGS [EXTRA_JSON]: writes the stand-in's project file FILE for a "Zivrel3" project
# whose build runs ARGS after "cmd /k" (the one build option is "$A"); the keys of EXTRA_JSON, an
# object, are added or replace those.
zivrel_project() {
    python3 - "$1" "$2" "${3:-{\}}" <<'PY'
import json, sys
p = {"type": "Zivrel3", "toolPrefix": "cmd /k", "argsText": sys.argv[2],
     "buildOptions": [{"command": "$A", "output": ""}]}
p.update(json.loads(sys.argv[3]))
with open(sys.argv[1], "w") as f:
    json.dump(p, f, indent=1)
PY
}

# zivrel_json_string TEXT: TEXT as a JSON string, quotes and backslashes escaped.
zivrel_json_string() { python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$1"; }

# zivrel_median: the median of the numbers on stdin, one a line (the lower middle one of an even count).
zivrel_median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# zivrel_percentile P: the P-th percentile of the numbers on stdin (nearest rank).
zivrel_percentile() { sort -g | awk -v p="$1" '{a[NR]=$1} END {i=int(NR*p/100+0.999); if(i<1)i=1; print a[i]}'; }

# zivrel_old_addin REV: the add-in DLL built from revision REV's own sources (once, into
# $ZIVREL_OUT/bench/old/REV), for benchmarks that measure it beside this tree's; prints its path.
zivrel_old_addin() {
    local dir=$ZIVREL_OUT/bench/old/$1
    if [ ! -f "$dir/out/windows/Make_Zivrel.dll" ]; then
        rm -rf "$dir"; mkdir -p "$dir"
        git -C "$ZIVREL_ROOT" archive "$1" | tar -x -C "$dir"
        (cd "$dir" && cmake --preset windows >/dev/null && cmake --build out/windows --target Make_Zivrel >/dev/null)
    fi
    printf '%s\n' "$dir/out/windows/Make_Zivrel.dll"
}

# zivrel_json_path PATH: a Linux path as a JSON string of its Wine name.
zivrel_json_path() { zivrel_json_string "$(zivrel_winpath "$1")"; }
