#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
cd "$here"
bash "$here/scripts/fuzz.sh"
bash "$here/scripts/bigcore_check.sh"
bash "$here/scripts/numconv_check.sh"
exec scripts/runner.sh ctest --test-dir build --output-on-failure -j 2 "$@"
