# shellcheck shell=bash
# Sourced by the scripts that stop a FUSE drive's process (SIGSTOP). A stopped
# or mounted drive left behind holds up every later run that looks at the
# machine's drives, so a guard continues that process and lazily unmounts its
# drive once the script has ended, however it ended: also by the SIGKILL of a
# test runner's time limit, which kills the script's children as well; hence
# a guard in a session of its own that is no child of the script.

# fuse_daemon MOUNT: the process id of the exfat-fuse that serves MOUNT.
fuse_daemon() {
    local p cmd
    for p in /proc/[0-9]*; do
        cmd=$( { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null) || continue # it may be gone meanwhile
        [[ $cmd == *exfat*" $1 "* ]] && { echo "${p#/proc/}"; return 0; }
    done
    return 1
}

# process_start PID: when PID started (in clock ticks since boot); nothing once
# it is gone. With the id it names one process, whatever reuses the id later.
process_start() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    read -ra fields <<<"${stat##*) }" # from the state on: the name may hold spaces
    echo "${fields[19]}"
}

# guard_fuse PID MOUNT DEVICE: before PID, the FUSE process serving MOUNT from
# the loop DEVICE, is stopped. Once this script has ended the guard continues
# PID, lazily unmounts MOUNT and detaches DEVICE, each only if it is still the
# one this script had: after a clean exit there is nothing left to do.
guard_fuse() {
    local owner=$$
    # shellcheck disable=SC2016 # expanded by the guard's shell
    setsid -f bash -c "$(declare -f process_start)"'
        trap "" INT TERM HUP PIPE
        owner=$1 owner_start=$2 pid=$3 pid_start=$4 mount=$5 device=$6 image=$7
        while [ "$(process_start "$owner")" = "$owner_start" ]; do sleep 0.2; done
        [ "$(process_start "$pid")" = "$pid_start" ] && kill -CONT "$pid"
        mountpoint -q "$mount" && umount -l "$mount"
        [ -n "$image" ] && [ "$(losetup -nO BACK-FILE "$device" 2>/dev/null)" = "$image" ] && losetup -d "$device"
    ' guard "$owner" "$(process_start "$owner")" "$1" "$(process_start "$1")" "$2" "$3" \
        "$(losetup -nO BACK-FILE "$3")" </dev/null >/dev/null 2>&1
}
