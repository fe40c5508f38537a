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
# A package that brings a service (binkd) must not start it: the tests start
# their own on loopback and stop it again. policy-rc.d says so to dpkg's
# scripts, for this install only.
policy=/usr/sbin/policy-rc.d
made_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy" &&
    made_policy=1
fi
status=0
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null || status=$?
[ "$made_policy" -eq 0 ] || $sudo rm -f "$policy"
exit "$status"
