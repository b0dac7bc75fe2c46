#!/usr/bin/env bash
# Builds the kernel and runs it under Wine.  Arguments go to kernel.exe.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh" >/dev/null
cd "$here"
scripts/runner.sh sh -c 'wine build/kernel/kernel.exe "$@"; rc=$?; echo "kernel.exe exited with code $rc"; exit $rc' kernel "$@"
