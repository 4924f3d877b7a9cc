#!/usr/bin/env bash
# The include walls the build puts up: each folder's library compiles a header of every folder with the
# library's own include path, and must reach exactly the folders at or below its own
# (text <- host <- errors <- build). Usage: walls_test.sh CXX LIBRARY=DIR:DIR... for each library.
set -uo pipefail
cxx=$1
shift
order=(text host errors build)
header() {
    case $1 in
        text) echo text/text.h ;;
        host) echo host/state_fields.h ;;
        errors) echo errors/recognise.h ;;
        build) echo build/command.h ;;
    esac
}
rank() { local i; for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && echo "$i"; done; }
faults=0
checked=0
for spec in "$@"; do
    library=${spec%%=*}
    flags=()
    IFS=: read -r -a dirs <<<"${spec#*=}"
    for dir in "${dirs[@]}"; do [ -n "$dir" ] && flags+=("-I$dir"); done
    for folder in "${order[@]}"; do
        if printf '#include "%s"\n' "$(header "$folder")" |
            "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ - >/dev/null 2>&1; then reached=yes; else reached=no; fi
        if [ "$(rank "$folder")" -le "$(rank "$library")" ]; then expected=yes; else expected=no; fi
        checked=$((checked + 1))
        if [ "$reached" != "$expected" ]; then
            echo "$library: $(header "$folder") reached: $reached, expected: $expected"
            faults=$((faults + 1))
        fi
    done
done
[ "$checked" = 16 ] || { echo "expected the four libraries, checked $checked includes"; exit 1; }
[ "$faults" = 0 ] || exit 1
echo "walls: each library reaches its own folder and those below, nothing above"
