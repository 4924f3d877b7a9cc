#!/usr/bin/env bash
# Runs a Wine test program and passes on its verdict.
#
# Wine 8's teardown of a statically linked MinGW program now and then dies of SIGSEGV after the program
# has printed its verdict and ended itself (about once in 600 test processes here; see
# docs/reliability.md). Nothing under test runs then: the add-in runs in the stand-in, another process.
# So a SIGSEGV exit (139) that follows GoogleTest's closing "[  PASSED  ]" line, with no "[  FAILED  ]"
# line, keeps that verdict; every other exit is passed on as it is.
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
wine "$@" 2>&1 | tee "$log"
code=${PIPESTATUS[0]}
if [ "$code" = 139 ] && grep -aq '^\[  PASSED  \] ' "$log" && ! grep -aq '^\[  FAILED  \]' "$log"; then
    echo "verdict.sh: Wine died of SIGSEGV after the tests had passed; the verdict stands"
    exit 0
fi
exit "$code"
