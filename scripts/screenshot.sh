#!/usr/bin/env bash
# Writes a PNG of the X display as a person would see it:
#
#   scripts/screenshot.sh FILE.png
#
# Run it inside scripts/runner.sh, beside the program being looked at.  Xvfb
# has no compositor, and a pop-up window that lies wholly within another
# window of the same program (an open drop-down list, say) reads back black
# from the root window although its own window holds what was painted.  So
# the picture is the root window with every mapped top-level window laid over
# it again, from the bottom of the stack to the top, each from its own
# contents.
set -euo pipefail
out="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xwd -root -silent | convert xwd:- "$work/root.png"
args=("$work/root.png")
# xwininfo lists the root's children from the top of the stack down.
mapfile -t ids < <(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}' | tac)
n=0
for id in "${ids[@]}"; do
  info=$(xwininfo -id "$id" 2>/dev/null) || continue
  grep -q "Map State: IsViewable" <<<"$info" || continue
  x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  w=$(awk '/^  Width/ {print $NF}' <<<"$info")
  h=$(awk '/^  Height/ {print $NF}' <<<"$info")
  [ "$w" -gt 1 ] && [ "$h" -gt 1 ] || continue
  n=$((n + 1))
  if xwd -id "$id" -silent 2>/dev/null | convert xwd:- "$work/$n.png" 2>/dev/null; then
    args+=("$work/$n.png" -geometry "+$x+$y" -composite)
  fi
done
convert "${args[@]}" "$out"
