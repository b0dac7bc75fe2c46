#!/usr/bin/env bash
# Builds the kernel and runs it under Wine.
#   scripts/run.sh              runs samples/hello.lsp headless and shows the
#                               console's output on the terminal
#   scripts/run.sh ARGS...      runs kernel.exe with these arguments (a console
#                               window opens on the display Wine uses)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh" >/dev/null
cd "$here"
if [ $# -eq 0 ]; then
  # Relative paths: Wine reads them from the current directory.
  out=build/hello.out
  rm -f "$out" "$out.rc"
  scripts/runner.sh sh -c 'wine build/kernel/kernel.exe -script samples/hello.lsp -dlgout "$1"; echo "kernel.exe exited with code $?" >"$1.rc"' run "$out"
  tr -d '\r' <"$out"
  echo
  cat "$out.rc"
else
  scripts/runner.sh sh -c 'wine build/kernel/kernel.exe "$@"; rc=$?; echo "kernel.exe exited with code $rc"; exit $rc' kernel "$@"
fi
