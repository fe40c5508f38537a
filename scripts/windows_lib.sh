# Sourced by scripts/windows.sh, after scripts/lib.sh: the Windows target's
# names, the cross compilers and Wine from Debian's archive, and the
# libraries the programs link built for Windows from Debian's own source
# packages, so that both builds use the very versions Linux links.
# shellcheck shell=bash disable=SC2034,SC2154  # shares variables with lib.sh and its caller

# wine_loader: Wine's own loader for the machine, called by path, not
# through the `wine` alternative (which may be another machine's Wine), and
# so that libfaketime's shared clock stays among one machine's processes
# (the 32-bit loader hands a 64-bit program on to the 64-bit one, and the
# two read each other's state wrongly and hang).
windows_setup() {
  arch=$1
  case "$arch" in
    win32) triplet=i686-w64-mingw32 compilers=g++-mingw-w64-i686-posix wine_package=wine32:i386
      wine_loader=/usr/lib/wine/wine ;;
    win64) triplet=x86_64-w64-mingw32 compilers=g++-mingw-w64-x86-64-posix wine_package=wine64
      wine_loader=/usr/lib/wine/wine64 ;;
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
  # The Linux side of the board's tests and of the comparison beside them.
  bash "$root/scripts/deps.sh" cmake make pkg-config dpkg-dev autoconf automake libtool \
    "${build_packages[@]}" libgtest-dev libvterm-dev faketime "$compilers" wine wine64 wine32:i386 >&2
  deps=$root/build/windows-deps
  prefix=$deps/$arch
}

# A private apt configuration under build/windows-deps/apt for the source
# packages alone: deb-src entries for the machine's own release and for the
# next one (see build_telnet), with this machine's keyring of Debian's
# archive, so that apt checks each signed InRelease, the Sources index's
# hash in it and every file's hash in that; the machine's own apt sources
# stay as they are.
apt_private=()
source_apt() {
  local dir=$deps/apt
  apt_private=(-o Dir::Etc::sourcelist="$dir/sources.list" -o Dir::Etc::sourceparts="$dir/parts"
    -o Dir::State::lists="$dir/lists" -o Dir::Cache="$dir/cache"
    -o APT::Sandbox::User="$(id -un)" -qq)
  [ -f "$dir/lists/updated" ] && return 0
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg archive security
  [ -f "$keyring" ] || { step "no $keyring to check Debian's archive with"; return 1; }
  # The archive this machine installs from (its mirror), else Debian's own.
  archive=$(sed -n 's|^URIs: *\(.*/debian\)/* *$|\1|p' /etc/apt/sources.list.d/debian.sources \
    2>/dev/null | sed -n 1p)
  archive=${archive:-http://deb.debian.org/debian}
  security=${archive%/debian}/debian-security
  mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
  {
    printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$archive" bookworm \
      "$keyring" "$archive" bookworm-updates "$keyring" "$archive" trixie
    printf 'deb-src [signed-by=%s] %s bookworm-security main\n' "$keyring" "$security"
  } >"$dir/sources.list"
  step "reading Debian's source indexes into build/windows-deps/apt"
  apt-get "${apt_private[@]}" update >&2 || return 1
  touch "$dir/lists/updated"
}

# The source of one Debian package at `version`, unpacked under
# build/windows-deps/src: apt checks the files against the archive's signed
# index, dpkg-source applies Debian's patches (the .dsc's own signature is
# its maintainer's, whose key this machine has not: apt's check stands).
debian_source() {
  local package=$1 version=$2
  local dir=$deps/src/$package-$version
  if [ ! -d "$dir" ]; then
    source_apt || return 1
    rm -rf "$deps/src/fetch-$package" && mkdir -p "$deps/src/fetch-$package"
    (cd "$deps/src/fetch-$package" &&
      apt-get "${apt_private[@]}" source --download-only "$package=$version") >&2 || return 1
    (cd "$deps/src/fetch-$package" && dpkg-source -x --no-check ./*.dsc "$dir") >/dev/null
  fi
  echo "$dir"
}

# The version of the Linux build's own -dev package (one line an
# architecture it is installed for, multiarch: the first).
dev_version() {
  dpkg-query -W -f='${source:Version}\n' "$1" | sed -n 1p
}

# libsodium, static, into build/windows-deps/ARCH.
build_sodium() {
  [ -f "$prefix/lib/libsodium.a" ] && return 0
  local source
  source=$(debian_source libsodium "$(dev_version libsodium-dev)") ||
    { step "libsodium's source cannot be had"; return 1; }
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

# libtelnet, static, into build/windows-deps/ARCH, with its own header and
# a pkg-config file, as an installed -dev package has them. The Linux
# build's version first (bookworm's 0.21-5); bookworm's archive still lists
# it but no longer serves its files (404), so then trixie's 0.23-1, the next
# release's, pinned. 0.22 and 0.23 change the end-of-line translation that
# TELNET_FLAG_NVT_EOL asks for (the door link leaves it off) and
# portability; the door link's telnet tests run against both.
# It is one C file, compiled directly: its autotools build would add
# nothing but a search for zlib, for the compression option that the door
# link never agrees to.
libtelnet_fallback=0.23-1
build_telnet() {
  [ -f "$prefix/lib/libtelnet.a" ] && return 0
  local source version
  version=$(dev_version libtelnet-dev)
  if ! source=$(debian_source libtelnet "$version"); then
    step "libtelnet $version's files are not served; taking trixie's $libtelnet_fallback"
    version=$libtelnet_fallback
    source=$(debian_source libtelnet "$version") ||
      { step "libtelnet's source cannot be had from Debian's archive"; return 1; }
  fi
  step "building libtelnet $version for $arch from Debian's source"
  local work=$deps/build-$arch/libtelnet
  rm -rf "$work" && mkdir -p "$work" "$prefix/lib/pkgconfig" "$prefix/include"
  { "$triplet-gcc-posix" -O2 -Wall -Werror -c "$source/libtelnet.c" -I"$source" \
    -o "$work/libtelnet.o" && "$triplet-ar" rcs "$work/libtelnet.a" "$work/libtelnet.o"; } ||
    { step "libtelnet did not build for $arch"; return 1; }
  cp "$source/libtelnet.h" "$prefix/include/"
  cp "$work/libtelnet.a" "$prefix/lib/"
  printf '%s\n' "prefix=$prefix" "" "Name: libtelnet" \
    "Description: TELNET protocol parser (Debian's libtelnet $version, for Windows)" \
    "Version: ${version%-*}" 'Cflags: -I${prefix}/include' 'Libs: -L${prefix}/lib -ltelnet' \
    >"$prefix/lib/pkgconfig/libtelnet.pc"
}
