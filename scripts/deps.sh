# Sourced by scripts/play and scripts/test: install what is missing, then configure and build.
# Debian 12 packages only; nothing is downloaded at build time.
PARKING_PACKAGES="build-essential cmake pkg-config libsdl2-dev libepoxy-dev libbullet-dev \
libopenal-dev libsqlite3-dev nlohmann-json3-dev libstb-dev libglm-dev libgtest-dev \
libbenchmark-dev python3 libgl1-mesa-dri libegl-mesa0 xvfb xauth fonts-dejavu-core desktop-file-utils appstream"

parking_install() {
  local missing=()
  for p in $PARKING_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}"
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" || return 1
  else
    echo "Some packages are missing. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    return 1
  fi
}

parking_build() {
  local top="$1" type="${PARKING_BUILD_TYPE:-Release}"
  local jobs="${PARKING_JOBS:-$(nproc)}"
  # CI (CI=true) fails on any compiler warning; a local build only shows them.
  local werror=OFF
  [ "${CI:-}" = true ] && werror=ON
  cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE="$type" -DPARKING_WERROR="$werror" >/dev/null || return 1
  cmake --build "$top/build" -j "$jobs"
}
