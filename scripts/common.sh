# Shared by scripts/run and scripts/test: install what is missing, configure and build.
# Sourced, not run. Works as root without a terminal; uses sudo when not root.

set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${ORBANE_BUILD_DIR:-$ROOT/build}"

# Debian packages the build and the tests need. scripts/check-packages proves after each build that
# nothing the build used is missing (Qt6Charts needs Qt6OpenGL; xlsxwriter links zlib). The PDF
# reports write in DejaVu Sans (its oblique faces are in the extra package); the tests read the
# documents back with poppler-utils; the command line's offscreen platform comes with Qt Gui. The charts
# export SVG with Qt Svg (qt6-svg-dev, which also answers to libqt6svg6-dev); printing is part of Qt Base.
PACKAGES=(
    g++ cmake ninja-build pkg-config python3 python3-xlrd python3-openpyxl libxlsxwriter-dev zlib1g-dev
    qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
    libqt6sql6-sqlite libqt6sql6-psql postgresql
    libgtest-dev libbenchmark-dev
    locales
    fonts-dejavu-core fonts-dejavu-extra poppler-utils
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
        echo "Need root rights to install packages: $*" >&2; return 1; fi
}

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# The tests also run under a German locale (decimal comma).
ensure_german_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
        as_root locale-gen >/dev/null
    fi
}

build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$BUILD_DIR" -j2
    "$ROOT/scripts/check-packages" "$BUILD_DIR" "${PACKAGES[@]}" || [ $? -eq 77 ]
}
