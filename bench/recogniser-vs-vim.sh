#!/usr/bin/env bash
# The built-in recogniser alone, natively, against Vim's quickfix parser reading the same make log
# (errorformat for the same lines, directory lines included). Prints medians and their ratio.
# Usage: bench/recogniser-vs-vim.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-11}
out=$root/out/bench
mkdir -p "$out"
cmake -S "$root" -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DZIVREL_SANITIZE=OFF >/dev/null
cmake --build "$out/native" --target bench_recognise -j"$(nproc)" >/dev/null

formats=(
    "%Dmake[%*\\\\d]:\\ Entering\\ directory\\ '%f'"
    "%Xmake[%*\\\\d]:\\ Leaving\\ directory\\ '%f'"
    "%f:%l:%c:\\ fatal\\ error:\\ %m"
    "%f:%l:\\ undefined\\ reference\\ to\\ %m"
    "%*[^\\ ]\\ %*[^:]:%f:%l:\\ multiple\\ definition\\ of\\ %m"
    "%f:%l:\\ ***\\ %m"
    "%*[0-9]>%f(%l):\\ error\\ %m"
    "%f(%l\\\\,%c)\\ :\\ \\ error:\\ %m"
    "\\\"%f\\\"\\\\,\\ line\\ %l:\\ error:\\ %m"
    "%\\\\s%#%f:%l:%c:\\ error:\\ %m"
    "[cc]\\ %f:%l:\\ error:\\ %m"
    "%f(%l:%c)\\ :\\ error\\ %m"
    "%-G%.%#"
)
# One format per error family of the log (bench/native/recognise_bench.cpp), directory lines included.
efm=$(IFS=,; printf '%s' "${formats[*]}")
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
vim_seconds() {  # the median wall time of Vim reading $1 into its quickfix list
    local log=$1 i
    for i in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s.%N)
        vim -es -u NONE -i NONE -N -c "set efm=$efm" -c "cfile $log" -c 'qa!' </dev/null >/dev/null 2>&1 || true
        t1=$(date +%s.%N)
        echo "$t1 - $t0" | bc -l
    done | median
}

: > "$out/empty.log"
startup=$(vim_seconds "$out/empty.log")
printf '%-8s %-14s %-14s %-14s %-8s\n' lines ours_s vim_s vim_less_start ratio
for lines in 3000 30000; do
    ours=$("$out/native/bench/native/bench_recognise" "$lines" "$out/make-$lines.log" "$runs" | sed -n 's/.*median_s=\([0-9.]*\).*/\1/p')
    errors=$(vim -es -u NONE -i NONE -N -c "set efm=$efm" -c "cfile $out/make-$lines.log" \
        -c 'redir! > /dev/stdout | echo len(filter(getqflist(), "v:val.valid")) | redir END' -c 'qa!' </dev/null 2>/dev/null | tr -dc '0-9')
    vim=$(vim_seconds "$out/make-$lines.log")
    net=$(echo "$vim - $startup" | bc -l)
    ratio=$(echo "$net / $ours" | bc -l)
    printf '%-8s %-14.6f %-14.6f %-14.6f %-8.1f (vim found %s errors)\n' "$lines" "$ours" "$vim" "$net" "$ratio" "$errors"
done
echo "vim start-up alone (median): $startup s; ratio = (vim - start-up) / ours, both medians of $runs runs in this one run"
