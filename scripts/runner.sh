#!/usr/bin/env bash
# Runs a command where 32-bit Windows programs can run: directly when this
# machine's kernel executes 32-bit x86 code, else inside scripts/vm.sh.  The
# command finds a ready Wine prefix, an X display (Xvfb) and a wineserver.
#
#   scripts/runner.sh COMMAND [ARGS...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-/var/tmp/brindle-wine}" WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

if [ "${1:-}" != "--inside" ]; then
  probe=$(mktemp -d)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\x31\xdb\xb8\x01\x00\x00\x00\xcd\x80' >"$probe/p"
  chmod +x "$probe/p"
  if "$probe/p" 2>/dev/null; then native=1; else native=0; fi
  rm -rf "$probe"
  if [ "$native" = 1 ]; then
    exec "$0" --inside "$@"
  fi
  # Tests that hold the program to a time budget widen it under emulation.
  export RUNNER_EMULATED=1
  exec "$here/scripts/vm.sh" "$0" --inside "$@"
fi
shift

# One X server for the whole run, started before anything of Wine: the
# display is fixed when a wineserver starts, and one started without it makes
# every later window fail.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 99); do
    if [ ! -e "/tmp/.X$n-lock" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  # Under emulation the server can take many seconds to come up; every window
  # made before it listens would fail.
  for _ in $(seq 600); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if [ ! -e "/tmp/.X11-unix/X$n" ]; then
    echo "runner.sh: Xvfb did not start" >&2
    exit 1
  fi
  trap 'wineserver -k >/dev/null 2>&1 || true; kill $xvfb_pid 2>/dev/null || true' EXIT
fi

# A Wine prefix made without prompts, with the settings the tests need.
if [ ! -f "$WINEPREFIX/.project-settings" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w
  reg="$(mktemp --suffix=.reg)"
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
  wine regedit /S "$reg" </dev/null >/dev/null 2>&1
  wineserver -w
  rm -f "$reg"
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  touch "$WINEPREFIX/.project-settings"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
fi

# One detached wineserver: a server tied to our pipes slows every test.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1 || true

# Wine's desktop process ends a little after the last program with a window,
# and under a slow emulator starting it again can take longer than a new
# program's first window waits ("The explorer process failed to start").
# A window kept open for the whole run keeps the desktop up; its X window
# appearing shows that the desktop is ready.
wine notepad.exe </dev/null >/dev/null 2>&1 &
keeper=$!
for _ in $(seq 240); do
  if xwininfo -root -tree 2>/dev/null | grep -qi notepad; then break; fi
  sleep 0.5
done
status=0
"$@" || status=$?
kill "$keeper" 2>/dev/null || true
exit "$status"
