# Sourced by scripts/windows.sh, after scripts/lib.sh: the Windows target's
# names, the cross compilers and Wine from Debian's archive, and the
# libraries the programs link built for Windows from Debian's own source
# packages, so that both builds use the very versions Linux links.
# shellcheck shell=bash disable=SC2034,SC2154  # shares variables with lib.sh and its caller

windows_setup() {
  arch=$1
  case "$arch" in
    win32) triplet=i686-w64-mingw32 compilers=g++-mingw-w64-i686-posix wine_package=wine32:i386 ;;
    win64) triplet=x86_64-w64-mingw32 compilers=g++-mingw-w64-x86-64-posix wine_package=wine64 ;;
    *) step "give the machine: win32 or win64"; exit 2 ;;
  esac
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # 32-bit Windows programs run in Wine's 32-bit half, from i386 packages.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    step "adding i386 to dpkg's architectures (for Wine's 32-bit half)"
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
  fi
  step "checking the cross compiler, Wine and the tools that build the libraries"
  bash "$root/scripts/deps.sh" cmake make pkg-config dpkg-dev autoconf automake libtool \
    libtelnet-dev libgtest-dev "$compilers" wine wine64 wine32:i386 >&2
  deps=$root/build/windows-deps
  prefix=$deps/$arch
}

# The source of one Debian package, at the version of the Linux build's own
# -dev package, unpacked under build/windows-deps/src (apt checks
# the files against the archive's signed index; dpkg-source applies
# Debian's patches).
debian_source() {
  local package=$1 dev=$2 version
  # One line an architecture the package is installed for (multiarch): one.
  version=$(dpkg-query -W -f='${source:Version}\n' "$dev" | sed -n 1p)
  local dir=$deps/src/$package-$version
  if [ ! -d "$dir" ]; then
    enable_source_lists
    rm -rf "$deps/src/fetch-$package" && mkdir -p "$deps/src/fetch-$package"
    (cd "$deps/src/fetch-$package" && apt-get source --download-only -qq "$package=$version") >&2 ||
      return 1
    (cd "$deps/src/fetch-$package" && dpkg-source -x --no-check ./*.dsc "$dir") >/dev/null
  fi
  echo "$dir"
}

# apt-get source needs the archive's source lists beside its binary ones.
enable_source_lists() {
  apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -qx Sources && return 0
  local list=/etc/apt/sources.list.d/debian.sources
  [ -f "$list" ] || { step "no $list to take the source lists from"; return 1; }
  step "adding Debian's source lists (for apt-get source)"
  sed 's/^Types: deb$/Types: deb-src/' "$list" | $sudo tee /etc/apt/sources.list.d/tradewyn-deb-src.sources >/dev/null
  $sudo apt-get update -qq
}

# libsodium, static, into build/windows-deps/ARCH.
build_sodium() {
  [ -f "$prefix/lib/libsodium.a" ] && return 0
  local source
  source=$(debian_source libsodium libsodium-dev) || { step "libsodium's source cannot be had"; return 1; }
  step "building libsodium for $arch from Debian's source"
  local work=$deps/build-$arch/libsodium
  rm -rf "$work" && mkdir -p "$work"
  cp -a "$source/." "$work/"
  (cd "$work" && { [ -x configure ] || autoreconf -fi >/dev/null 2>&1; } &&
    ./configure -q --host="$triplet" --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking CFLAGS="-O2" >/dev/null &&
    make -s -j"$jobs" >/dev/null 2>&1 && make -s install >/dev/null 2>&1) ||
    { step "libsodium did not build for $arch (see $work/config.log)"; return 1; }
}

# libtelnet: the header of Debian's libtelnet-dev (the Linux build's own),
# and its source from Debian's source package when the archive serves it.
# Sets telnet_source (empty without it).
find_telnet() {
  mkdir -p "$prefix/include"
  cp /usr/include/libtelnet.h "$prefix/include/"
  telnet_source=$(debian_source libtelnet libtelnet-dev 2>/dev/null) || telnet_source=""
  [ -n "$telnet_source" ] ||
    step "libtelnet's source cannot be had from Debian's archive here: no tradewyn5.exe or tradewyn6.exe"
}
