#!/usr/bin/env bash
# Image load bandwidth beside cat: image_bench saves and loads a heap of the
# chosen size and keeps the file; cat then reads the same file, in the same
# run, and the ratio of the two bandwidths is printed.  The native timing of
# the loader's check alone (bench/native/image_profile.cpp) follows.
#
#   scripts/bench_image.sh [MB [rounds]]        defaults: 16 and 5
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mb="${1:-16}"
rounds="${2:-5}"
cd "$here"
file="$here/build/bench/image_bench_kept.img"
profile="$here/build/bench/image_profile"
g++ -std=c++20 -O2 -Wall -Wextra -I kernel bench/native/image_profile.cpp \
  kernel/image/image_format.cpp -o "$profile"
# (a first line of its own: the emulated machine's console may swallow the first)
out=$(scripts/runner.sh bash -c "echo; wine build/bench/image_bench.exe -keep '$file' $mb $rounds;
  best=; for i in \$(seq $rounds); do
    t0=\$(date +%s%N); cat '$file' >/dev/null; t1=\$(date +%s%N)
    t=\$(( (t1 - t0) / 1000 )); if [ -z \"\$best\" ] || [ \$t -lt \$best ]; then best=\$t; fi
  done; echo \"cat_us \$best\"" 2>&1 | tr -d '\r' | grep -v '^PE\|^ELF')
echo "$out"
echo "$out" | awk '
  /^image of/ { size = $3 }
  /^load  /   { load_ms = $2 }
  /^cat_us /  { cat_ms = $2 / 1000 }
  END {
    if (size > 0 && cat_ms > 0) printf "cat   %8.1f ms  %7.1f MB/s\n", cat_ms, size / cat_ms * 1000
    if (load_ms > 0 && cat_ms > 0) printf "load bandwidth / cat bandwidth: %.2f\n", cat_ms / load_ms
  }'
"$profile" "$file" "$rounds"
