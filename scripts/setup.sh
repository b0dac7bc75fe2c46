#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine
# (run as root).  Idempotent: on a ready machine it takes a second or two.
#
# Programs are built on this machine.  They run under Wine, which needs a
# kernel that executes 32-bit x86 programs; where this machine's kernel does
# not (some boot with 32-bit emulation switched off), they run in a small
# virtual machine instead (scripts/vm.sh), which needs QEMU and a guest kernel.
set -euo pipefail

packages=(cmake ninja-build python3 g++-mingw-w64-i686 googletest
  wine wine32:i386 fonts-wine libxrender1:i386 libxcursor1:i386 libxi6:i386
  libxrandr2:i386 libxinerama1:i386 libxcomposite1:i386 libxfixes3:i386
  xvfb xauth x11-utils imagemagick x11-apps xdotool clang libclang-rt-14-dev
  qemu-system-x86 linux-image-amd64 busybox-static cpio libgmp-dev)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
