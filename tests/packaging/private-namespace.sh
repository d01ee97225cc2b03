# Sourced by the tests that mount: runs the calling script again in a mount
# namespace of its own, so its mounts go with it however it ends; skips it
# (skip, exit 77) where no such namespace can be had.
#   enter_private_namespace MARKER_VARIABLE "$0" "$@"
enter_private_namespace() {
    local marker=$1
    shift
    [ -n "${!marker:-}" ] && return 0
    # A plain chroot, where / is no mount point, gives no private namespace.
    unshare --mount --propagation private true 2>/dev/null ||
        skip "no private mount namespace here (/ is no mount point, as in a plain chroot)"
    export "$marker=1"
    exec unshare --mount --propagation private bash "$@"
}
