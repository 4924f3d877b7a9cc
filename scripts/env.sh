# Shared settings for the project's scripts: where the build trees and the Wine prefix live.
# Sourced, never run.
ZIVREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZIVREL_OUT=${ZIVREL_OUT:-$ZIVREL_ROOT/out}
export WINEPREFIX=${WINEPREFIX:-$ZIVREL_OUT/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Start one X display and one wineserver for the whole run, so that every Wine program
# after the first starts in a second or two. Safe to call more than once.
zivrel_start_display() {
    if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
        # Xvfb takes a free display itself and writes its number once it listens: runs side by side
        # never share one (picked from a fixed list, a run that found every number taken, or left as
        # stale sockets, went on with one that another run then ended under it).
        local number_file n i
        number_file=$(mktemp)
        Xvfb -displayfd 1 -screen 0 1280x900x24 -nolisten tcp >"$number_file" 2>/dev/null &
        ZIVREL_XVFB_PID=$!
        for i in $(seq 1 100); do [ -s "$number_file" ] && break; sleep 0.1; done
        n=$(head -n 1 "$number_file")
        rm -f "$number_file"
        if [ -z "$n" ]; then
            echo "env.sh: no X display could be started (Xvfb -displayfd)" >&2
            return 1
        fi
        export DISPLAY=":$n"
    fi
    mkdir -p "$WINEPREFIX"
    # The server first, made to stay: one started by any other Wine program (wineboot too) goes as
    # soon as no program is left (Debian's wineserver starts with -p0), and `wineserver -p` only
    # starts a server when none is running. A server that comes and goes between tests is started
    # again by whichever test comes next, several at once.
    wineserver -p >/dev/null 2>&1 || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >/dev/null 2>&1 || true
    fi
}

# A folder of this run's own under $ZIVREL_OUT/runs: its Wine prefix (so its own wineserver) and the
# Wine tests' scratch folders. Folders of earlier runs that have ended are removed. Sets ZIVREL_RUN,
# WINEPREFIX and ZIVREL_SCRATCH.
zivrel_new_run() {
    local old
    mkdir -p "$ZIVREL_OUT/runs"
    for old in "$ZIVREL_OUT"/runs/*/; do
        [ -f "$old/pid" ] || continue
        kill -0 "$(cat "$old/pid")" 2>/dev/null && continue
        # Its server may be gone already: that is no failure of this run.
        if [ -d "$old/wine" ]; then WINEPREFIX=${old%/}/wine wineserver -k >/dev/null 2>&1 || true; fi
        rm -rf "$old"
    done
    ZIVREL_RUN=$(mktemp -d "$ZIVREL_OUT/runs/$(date +%Y%m%d-%H%M%S)-XXXX")
    echo $$ >"$ZIVREL_RUN/pid"
    export ZIVREL_RUN WINEPREFIX=$ZIVREL_RUN/wine ZIVREL_SCRATCH=$ZIVREL_RUN/scratch
}

zivrel_stop_display() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${ZIVREL_XVFB_PID:-}" ]; then kill "$ZIVREL_XVFB_PID" 2>/dev/null || true; fi
}

source "$ZIVREL_ROOT/scripts/lib.sh"
