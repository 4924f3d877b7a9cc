#!/usr/bin/env bash
# Runs a Wine test program and passes on its verdict.
#
# Wine 8's teardown of a statically linked MinGW program now and then dies of SIGSEGV after the program
# has printed its verdict and ended itself (about once in 600 test processes here; see
# docs/reliability.md). Nothing under test runs then: the add-in runs in the stand-in, another process.
# So a SIGSEGV exit (139) that follows GoogleTest's closing "[  PASSED  ]" line, with no "[  FAILED  ]"
# line, keeps that verdict; every other exit is passed on as it is.
#
# The program's output goes to a file, not a pipe: Wine programs started by the first test of a
# server (its services, its desktop) inherit the test's output and live as long as the server, so a
# reader waiting for the end of a pipe would wait for the whole run.
set -uo pipefail
log=$(mktemp)
wine "$@" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; cat "$log"; rm -f "$log"; exit 143' TERM INT
wait "$pid"
code=$?
trap - TERM INT
cat "$log"
if [ "$code" = 139 ] && grep -aq '^\[  PASSED  \] ' "$log" && ! grep -aq '^\[  FAILED  \]' "$log"; then
    echo "verdict.sh: Wine died of SIGSEGV after the tests had passed; the verdict stands"
    code=0
fi
rm -f "$log"
exit "$code"
