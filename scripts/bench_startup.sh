#!/usr/bin/env bash
# Start-up time of the kernel up to the image's INTERPRETER, beside a static
# window program that shows a window and leaves (bench/hello_window.cpp),
# both started N times in one run under Wine; prints the best and the median
# of each and the ratio of the medians.  The image (about 4 MB: pointer
# vectors whose slots name a shared list, and an INTERPRETER that leaves at
# once) is made by a first kernel run.
#
#   scripts/bench_startup.sh [N [MB]]        defaults: 20 and 4
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
n="${1:-20}"
mb="${2:-4}"
work="$here/build/bench/startup"
rm -rf "$work"
mkdir -p "$work"
printf '[Brindle CL]\nHeapSize=16\n' >"$work/startup.ini"
{
  echo "(set (quote shared) (quote (1 2 3)))"
  # 64 KB per vector
  for i in $(seq $((mb * 16))); do
    echo "(set (quote v$i) (make-pointer-vector 16000 shared))"
  done
  echo "(set (quote boot) (%cg (quote ((75 nil ex st) (2 0 0) st (exit-to-shell) ex (10)))))"
  echo "(sys-save-image \"startup.img\" (values 0 (set-symbol-function (quote interpreter) boot)))"
} >"$work/make.lsp"
cd "$work"
kernel="$here/build/kernel/kernel.exe"
hello="$here/build/bench/hello_window.exe"
# (a first line of its own: the emulated machine's console may swallow the first)
out=$("$here/scripts/runner.sh" bash -c "echo
  cd '$work'
  wine '$kernel' -inifile '$work/startup.ini' -script '$work/make.lsp' >/dev/null 2>&1 || true
  ls -l startup.img | awk '{ printf \"image %.1f MB\n\", \$5 / 1048576 }'
  time_runs() {
    label=\$1; shift
    for i in \$(seq $n); do
      t0=\$(date +%s%N); \"\$@\" >/dev/null 2>&1 || echo \"\$label failed: \$?\"; t1=\$(date +%s%N)
      echo \"\$label \$(( (t1 - t0) / 1000 ))\"
    done
  }
  # In turns, so that a change in the machine's load falls on both.
  for round in 1 2; do
    time_runs hello wine '$hello'
    time_runs kernel wine '$kernel' startup.img -inifile '$work/startup.ini'
  done" 2>&1 | tr -d '\r' | grep -v '^PE\|^ELF')
echo "$out" | grep -v '^hello [0-9]\|^kernel [0-9]'
echo "$out" | awk '
  /^hello [0-9]/  { h[nh++] = $2 / 1000 }
  /^kernel [0-9]/ { k[nk++] = $2 / 1000 }
  function sort(a, n,   i, j, t) {
    for (i = 1; i < n; i++) for (j = i; j > 0 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  }
  END {
    if (nh == 0 || nk == 0) { print "no timings"; exit 1 }
    sort(h, nh); sort(k, nk)
    printf "hello window  best %7.1f ms  median %7.1f ms  (%d starts)\n", h[0], h[int(nh / 2)], nh
    printf "kernel+image  best %7.1f ms  median %7.1f ms  (%d starts)\n", k[0], k[int(nk / 2)], nk
    printf "kernel / hello window, medians: %.2f  best: %.2f\n", k[int(nk / 2)] / h[int(nh / 2)], k[0] / h[0]
  }'
