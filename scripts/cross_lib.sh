# Sourced by the cross-build scripts, after scripts/lib.sh: the target's
# names, its packages from Debian's multiarch archive, and qemu-user
# registered with binfmt so that the target's programs run here as they
# would on the board.
# shellcheck shell=bash disable=SC2034,SC2154  # shares variables with lib.sh and its caller

cross_setup() {
  arch=$1
  case "$arch" in
    arm64) triplet=aarch64-linux-gnu qemu_arch=aarch64 ;;
    armhf) triplet=arm-linux-gnueabihf qemu_arch=arm ;;
    *) step "give the machine: arm64 or armhf"; exit 2 ;;
  esac
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    step "adding $arch to dpkg's architectures (multiarch)"
    $sudo dpkg --add-architecture "$arch"
    $sudo apt-get update -qq
  fi
  step "checking the cross compiler and the $arch libraries"
  bash "$root/scripts/deps.sh" "${build_packages[@]}" "${test_packages[@]}" \
    "crossbuild-essential-$arch" qemu-user qemu-user-binfmt \
    "libtelnet-dev:$arch" "libgtest-dev:$arch" "libvterm-dev:$arch" "libsodium-dev:$arch" \
    "libstdc++6:$arch" "libfaketime:$arch" >&2
  binfmt=0
  local misc=/proc/sys/fs/binfmt_misc
  if [ ! -e "$misc/register" ]; then
    $sudo mount -t binfmt_misc binfmt_misc "$misc" 2>/dev/null || true
  fi
  if [ ! -e "$misc/qemu-$qemu_arch" ] && [ -w "$misc/register" ] &&
    [ -f "/usr/lib/binfmt.d/qemu-$qemu_arch.conf" ]; then
    $sudo sh -c "cat /usr/lib/binfmt.d/qemu-$qemu_arch.conf > $misc/register" 2>/dev/null || true
  fi
  [ -e "$misc/qemu-$qemu_arch" ] && binfmt=1
  return 0
}
