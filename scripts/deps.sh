# Sourced by run.sh and test.sh: installs the Debian packages that are
# missing, or, without root, prints the exact line that would.
need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them as root with:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# fonts-liberation2: the dialogs' face (Liberation Sans). libudev-dev and
# libblkid-dev: the drives' labels (at run time libudev1 and libblkid1, which
# every Debian system has).
# help2man: norvane-cli(1), made from norvane-cli --help.
BUILD_PACKAGES=(cmake ninja-build g++ pkgconf qt6-base-dev libgl-dev fonts-liberation2
                libudev-dev libblkid-dev help2man)
# scripts/package.sh: the Debian package build (debian/control's
# Build-Depends among them), lintian, and the Windows installer.
# qt6-base-private-dev: a test switches Qt's accessibility on as a running
# screen reader does, through Qt's platform layer.
PACKAGE_PACKAGES=(build-essential debhelper dpkg-dev lintian libgtest-dev qt6-base-private-dev appstream desktop-file-utils
                  help2man g++-mingw-w64-i686 nsis zip)
