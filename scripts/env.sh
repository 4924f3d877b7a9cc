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
        local n
        for n in 91 92 93 94 95 96 97 98 99; do
            if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
        done
        Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
        ZIVREL_XVFB_PID=$!
        export DISPLAY=":$n"
        local i
        for i in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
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
