#!/usr/bin/env bash
# Builds the pure parts of VELLUM32 (typed data, text, picture decoding,
# item lists, grid definitions and their file form) and the kernel's image
# loader (parsing and relocation)
# natively with the fuzzer and the address and undefined-behaviour sanitizers,
# and runs each fuzzer for a bounded time.  Exits non-zero on any finding.
#
#   scripts/fuzz.sh [SECONDS_PER_FUZZER]   (default 15)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-${FUZZ_SECONDS:-15}}"
out="$here/build-fuzz"
mkdir -p "$out"
src="$here/controls/src"
pure=(data/colour data/compare data/datatypes data/decimal core/dibparse data/format data/intl
  base/text base/memory data/itemlist grid/griddef grid/gridfield grid/gridfile grid/stash)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
  -I"$src")

# libFuzzer comes with clang's run-time package, which clang only recommends.
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
  clang++ -x c++ -fsanitize=fuzzer - -o "$out/probe" 2>/dev/null; then
  echo "fuzz.sh: clang cannot link -fsanitize=fuzzer; install libclang-rt-14-dev" >&2
  exit 1
fi

objects=()
for name in "${pure[@]}"; do
  clang++ "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src/$name.cpp" -o "$out/${name//\//_}.o"
  objects+=("$out/${name//\//_}.o")
done

# Seeds: the library's own pictures, and a few typed texts.
seed() { mkdir -p "$out/corpus/$1"; printf "$3" >"$out/corpus/$1/$2"; }
python3 "$here/controls/resources/make_resources.py" "$out/art" >/dev/null
mkdir -p "$out/corpus/fuzz_pictures"
cp "$out/art/"* "$out/corpus/fuzz_pictures/"
seed fuzz_parse_data date 'aD\0005/04/1994 1:45:31 pm'
seed fuzz_parse_data day 'dddd/mm/yy\00031/12/99'
seed fuzz_parse_data number 'nd#,##0.00\0001,234.5'
seed fuzz_parse_data mask 'ms(###) ###-####\000(555) 123-4567'
seed fuzz_parse_data bool 'blYes;No\000Yes'
seed fuzz_format_data number 'nd\377\000\000\000\000\000\000\000\000\000\360?\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000#,##0.00;(0)'
seed fuzz_format_data date 'aD\377\000\312\007\005\004\015\055\037\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000Dddd, Mmmm d yyyy hh:mm:ss AP ff'
seed fuzz_string_parse caption ';\\^\n333w;[red]Print^now;HC1:HC2\\;x'

status=0
for fuzzer in fuzz_parse_data fuzz_format_data fuzz_string_parse fuzz_pictures fuzz_grid_file; do
  clang++ "${flags[@]}" "$here/controls/fuzz/$fuzzer.cpp" "${objects[@]}" -o "$out/$fuzzer"
  corpus="$out/corpus/$fuzzer"
  mkdir -p "$corpus"
  seeds="$here/controls/fuzz/seeds/$fuzzer"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "fuzzing $fuzzer for ${seconds}s"
  if ! (cd "$out" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "./$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 "${dirs[@]}" >"$out/$fuzzer.log" 2>&1); then
    echo "FAILED: $fuzzer (see $out/$fuzzer.log)"
    tail -40 "$out/$fuzzer.log"
    status=1
  fi
done
# The kernel's image loader, seeded with a real saved image: inputs are whole
# image files, so they may be longer than the library's.
kflags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
  -I"$here/kernel")
for fuzzer in fuzz_image_load; do
  clang++ "${kflags[@]}" "$here/kernel/fuzz/$fuzzer.cpp" "$here/kernel/image/image_format.cpp" \
    -o "$out/$fuzzer"
  corpus="$out/corpus/$fuzzer"
  mkdir -p "$corpus"
  echo "fuzzing $fuzzer for ${seconds}s"
  if ! (cd "$out" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "./$fuzzer" -max_total_time="$seconds" -max_len=262144 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 "$corpus" "$here/kernel/fuzz/seeds/$fuzzer" >"$out/$fuzzer.log" 2>&1); then
    echo "FAILED: $fuzzer (see $out/$fuzzer.log)"
    tail -40 "$out/$fuzzer.log"
    status=1
  fi
done
exit $status
