#!/usr/bin/env bash
# The call programs load only the libraries they call: the door link and
# libc (with the door link's own). libsodium belongs to the sysop's tool,
# which signs and checks a league's packets; a door never does.
# Usage: needed_libraries_test.sh PROGRAM...
set -euo pipefail
failed=0
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  for library in $needed; do
    case $library in
      libdoorlink.so.* | libc.so.* | ld-linux*.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* \
        | libasan.so.* | libubsan.so.*) ;;
      *) echo "FAIL: $program needs $library, which it never calls"
         failed=1 ;;
    esac
  done
done
[ "$failed" -eq 0 ] && echo "the call programs need only the door link and the C and C++ runtimes"
exit "$failed"
