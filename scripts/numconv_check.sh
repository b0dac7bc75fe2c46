#!/usr/bin/env bash
# Builds the decimal conversions natively (with clang) under the address and
# undefined-behaviour sanitizers and checks them against the C library on
# random values (bounded count).
#
#   scripts/numconv_check.sh [ROUNDS]   (default 300)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/build-native"
mkdir -p "$out"
clang++ -std=c++20 -O2 -g -Wall -Wextra -fsanitize=address,undefined -fno-sanitize-recover=all \
  -I"$here/kernel" "$here/kernel/numbers/numconv.cpp" "$here/kernel/numbers/bigcore.cpp" \
  "$here/tests/native/numconv_check.cpp" -o "$out/numconv_check"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$out/numconv_check" "${1:-300}"
