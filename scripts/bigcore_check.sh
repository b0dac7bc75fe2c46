#!/usr/bin/env bash
# Builds the integer core natively (with clang, which scripts/setup.sh
# installs) under the address and undefined-behaviour sanitizers and checks
# it against GMP on random operands (bounded count).
#
#   scripts/bigcore_check.sh [ROUNDS]   (default 300)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/build-native"
mkdir -p "$out"
clang++ -std=c++20 -O2 -g -Wall -Wextra -fsanitize=address,undefined -fno-sanitize-recover=all \
  -I"$here/kernel" "$here/kernel/numbers/bigcore.cpp" "$here/tests/native/bigcore_check.cpp" \
  -lgmp -o "$out/bigcore_check"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$out/bigcore_check" "${1:-300}"
