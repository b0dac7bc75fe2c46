#!/usr/bin/env bash
# Compiled-code benchmark beside a peer Lisp: FIB and TAK made by our code
# generator (bench/cg_bench.cpp) and the same functions compiled by SBCL
# without declarations, run one after the other where our programs run (in
# the emulated VM on a machine that refuses 32-bit code, so that both pay the
# same emulation), with the ratios.
#
#   scripts/bench_cg.sh [fib-n]        default 23
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
n="${1:-23}"
bash "$here/scripts/build.sh" >/dev/null
if ! command -v sbcl >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sbcl >/dev/null
fi
cd "$here"
# (a first line of its own: the emulated machine's console may swallow the first)
out=$(scripts/runner.sh bash -c "echo; wine build/bench/cg_bench.exe $n 5; sbcl --script bench/peers/fib_tak.lisp $n" 2>&1 | tr -d '\r')
echo "$out"
echo "$out" | awk -v n="$n" '
  /^fixnum fib/  { ours_fib = $(NF-3) }
  /^fixnum tak/  { ours_tak = $(NF-3) }
  /^generic fib/ { gen_fib = $(NF-3) }
  /^generic tak/ { gen_tak = $(NF-3) }
  /^peer fib/    { peer_fib = $(NF-3) }
  /^peer tak/    { peer_tak = $(NF-3) }
  END {
    if (peer_fib > 0 && ours_fib > 0) printf "fib %s, fixnum instructions / peer: %.2f\n", n, ours_fib / peer_fib
    if (peer_tak > 0 && ours_tak > 0) printf "tak, fixnum instructions / peer: %.2f\n", ours_tak / peer_tak
    if (peer_fib > 0 && gen_fib > 0) printf "fib %s, generic primitives / peer: %.2f\n", n, gen_fib / peer_fib
    if (peer_tak > 0 && gen_tak > 0) printf "tak, generic primitives / peer: %.2f\n", gen_tak / peer_tak
  }'
