#!/usr/bin/env bash
# Bignum benchmark beside a peer Lisp: bench/num_bench.cpp and the same work
# in bench/peers/numbers.lisp run by SBCL, one after the other where our
# programs run (in the emulated VM on a machine that refuses 32-bit code, so
# that both pay the same emulation).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh" >/dev/null
if ! command -v sbcl >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sbcl >/dev/null
fi
cd "$here"
# (a first line of its own: the emulated machine's console may swallow the first)
scripts/runner.sh bash -c "echo; wine build/bench/num_bench.exe; sbcl --script bench/peers/numbers.lisp" 2>&1 |
  tr -d '\r' | grep -v "^PE\|^ELF"
