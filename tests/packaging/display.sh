# Sourced by the install tests: a display of their own, and the check that a
# started program shows its main window and ends with exit code 0 on Escape.

# start_display WORK_DIR: starts Xvfb (its process id in $xvfb) and exports DISPLAY.
start_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 300); do [ -s "$1/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$1/display")"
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
