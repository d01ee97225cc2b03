# Sourced by the Orca tests: a session bus, an accessibility bus, openbox and
# Orca of their own under Xvfb, speech to speech-dispatcher's dummy module on
# a null sound device, and what Orca says written to $work/orca.log. Skips
# (77) where a part is missing; cleans up at exit. Needs $here.
. "$here/../packaging/display.sh"

skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool dbus-daemon dbus-send openbox gsettings; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install xvfb xdotool dbus openbox libglib2.0-bin)"
done
[ -x /usr/bin/orca ] || skip "Orca is missing (apt-get install orca python3-pyatspi speech-dispatcher)"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "no accessibility bus (apt-get install at-spi2-core)"
command -v speech-dispatcher >/dev/null || skip "speech-dispatcher is missing (apt-get install speech-dispatcher)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no pyatspi for Orca (apt-get install python3-pyatspi)"

work=$(mktemp -d /tmp/nv-orca-XXXXXX)
pids=()
mounts=()  # a caller's mounts in $work, unmounted before it goes
cleanup() {
    local p
    # Orca may take its time to end on TERM; it gets five seconds.
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    [ -s "$XDG_RUNTIME_DIR/speech-dispatcher/pid/speech-dispatcher.pid" ] &&
        kill "$(cat "$XDG_RUNTIME_DIR/speech-dispatcher/pid/speech-dispatcher.pid")" 2>/dev/null
    [ -s "$work/bus-pid" ] && kill "$(cat "$work/bus-pid")" 2>/dev/null
    stop_display
    for p in "${mounts[@]}"; do umount "$p"; done
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" LANG=C.UTF-8
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
start_display "$work" || skip "no X display could be started"

dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus-pid" ||
    skip "no session bus could be started"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
gsettings set org.gnome.desktop.a11y.applications screen-reader-enabled true
gsettings set org.gnome.desktop.interface toolkit-accessibility true
/usr/libexec/at-spi-bus-launcher --launch-immediately 2>"$work/launcher.log" &
pids+=($!)
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
done
# Orca hears a window's activation only once a window manager gives it:
# openbox runs its start-up command once it manages the screen.
openbox --startup "touch $work/openbox-ready" >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -e "$work/openbox-ready" ] && break; sleep 0.1; done
[ -e "$work/openbox-ready" ] || { echo "FAILED: openbox did not start within 30 s:"; cat "$work/openbox.log"; exit 1; }
# Speech goes nowhere; Orca logs what it would say.
printf 'AudioOutputMethod "alsa"\nAudioALSADevice "default"\nAddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nDefaultLanguage "en"\n' \
    >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
/usr/bin/python3 "$here/orca_logged.py" --debug-file="$work/orca.log" >"$work/orca.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/orca.log" ] && break; sleep 0.1; done

# reading COMMAND...: runs the test's reader; on failure, Orca's and openbox's
# last words too.
reading() {
    "$@" && return 0
    local status=$?
    echo "Orca's output:"; tail -20 "$work/orca.out"
    echo "openbox's output:"; tail -20 "$work/openbox.log"
    exit $status
}
