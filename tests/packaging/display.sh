# Sourced by the install tests: a display of their own, and the check that a
# started program shows its main window and ends with exit code 0 on Escape.

# start_display WORK_DIR [SIZE]: starts Xvfb (its process id in $xvfb) and
# exports DISPLAY, once a client can reach it; a server that cannot be
# reached is replaced by another, up to three times.
start_display() {
    local _try
    for _try in 1 2 3; do
        rm -f "$1/display"
        # -noreset: the server does not start over each time its last client
        # leaves (the check below, a helper that sets a property and goes).
        # -r: no key repeat. On a loaded machine xdotool's key can stay down
        # for seconds, and its repeats reach whatever window has the focus
        # then: a Return that closed one dialog accepted the next one.
        Xvfb -displayfd 3 -screen 0 "${2:-1280x1024}x24" -nolisten tcp -noreset -r 3>"$1/display" 2>"$1/xvfb.log" &
        xvfb=$!
        for _ in $(seq 300); do
            [ -s "$1/display" ] && break
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$1/display" ]; then
            export DISPLAY=":$(cat "$1/display")"
            for _ in $(seq 100); do
                xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
                kill -0 "$xvfb" 2>/dev/null || break
                sleep 0.1
            done
        fi
        echo "Xvfb${DISPLAY:+ on $DISPLAY} could not be reached; starting another" >&2
        stop_display
    done
    return 1
}

# stop_display: ends that Xvfb and waits for it, so that the next test does
# not start beside a server still ending.
stop_display() {
    if [ -n "${xvfb:-}" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
        xvfb=
    fi
    return 0
}

# window_closes_on_escape WHAT: the program started as process $app.
window_closes_on_escape() {
    local main status
    main=$(timeout 60 xdotool search --sync --onlyvisible --name '^VORN$' 2>/dev/null | head -1)
    if [ -z "$main" ]; then
        fail "$1 shows no window titled VORN"
        return
    fi
    xdotool windowfocus --sync "$main" key Escape
    wait "$app"
    status=$?
    app=
    [ $status -eq 0 ] || fail "$1 exited with $status after Escape"
}
