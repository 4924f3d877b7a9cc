#!/usr/bin/env bash
# The layering check on the real tree passes, and on a small tree with three wrong-way includes and one
# reach for the binding's global below the entry it names exactly those four and fails.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../scripts/check-layers
python3 "$check" || { echo "the source tree breaks its layers"; exit 1; }
out=$(python3 "$check" "$here/wrong-way"); rc=$?
expected="errors/parse.cpp:2: the portable core may not include errors/scan.h
errors/reach.cpp:2: below the entry nothing may reach the binding's global
host/binding.cpp:1: host/ may not include build/runner.h
text/t.cpp:1: the portable core may not include <windows.h>"
[ "$rc" = 1 ] || { echo "expected exit 1 on the wrong-way tree, got $rc"; exit 1; }
[ "$out" = "$expected" ] || { printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$out"; exit 1; }
echo "layers: the tree holds, the wrong-way tree is caught"
