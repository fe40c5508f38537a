#!/usr/bin/env bash
# Installs the Debian packages named on the command line when any is missing.
set -euo pipefail
missing=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "Updating the package lists..."
$sudo apt-get update -qq
echo "Installing them (this can take a few minutes)..."
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
