#!/usr/bin/env bash
# Runs a command inside a small virtual machine whose root file system is this
# machine's own root, shared read-write.  The guest kernel runs 32-bit x86
# programs, which some hosts refuse (their kernel boots with 32-bit emulation
# switched off); Wine's 32-bit loader needs that.  The command runs as root in
# the current directory with the caller's environment variables that matter
# passed through; its output appears on our standard output and its exit code
# becomes ours.
#
#   scripts/vm.sh COMMAND [ARGS...]
set -euo pipefail

kver=$(ls /lib/modules | sort -V | tail -n 1)
kernel=/boot/vmlinuz-$kver
mods=/lib/modules/$kver/kernel
state=${VM_STATE:-/var/tmp/lisp-vm}
mkdir -p "$state"

# The initramfs only loads the 9p modules and switches to the shared root.
initrd=$state/initrd-$kver.cpio.gz
if [ ! -f "$initrd" ] || [ "$0" -nt "$initrd" ]; then
  tmp=$(mktemp -d)
  mkdir -p "$tmp"/{bin,dev,proc,sys,newroot,lib/modules}
  cp /bin/busybox "$tmp/bin/busybox"
  for m in drivers/virtio/virtio drivers/virtio/virtio_ring \
    drivers/virtio/virtio_pci_legacy_dev drivers/virtio/virtio_pci_modern_dev \
    drivers/virtio/virtio_pci net/9p/9pnet net/9p/9pnet_virtio fs/netfs/netfs \
    fs/fscache/fscache fs/9p/9p; do
    cp "$mods/$m.ko" "$tmp/lib/modules/"
  done
  cat >"$tmp/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t devtmpfs dev /dev
for m in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci \
  9pnet 9pnet_virtio netfs fscache 9p; do
  /bin/busybox insmod /lib/modules/$m.ko
done
/bin/busybox mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=loose host0 /newroot
/bin/busybox umount /proc
/bin/busybox mount --move /dev /newroot/dev
exec /bin/busybox switch_root /newroot /bin/sh /var/tmp/lisp-vm/guest-init
INIT
  chmod +x "$tmp/init" "$tmp/bin/busybox"
  (cd "$tmp" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$initrd.new"
  mv "$initrd.new" "$initrd"
  rm -rf "$tmp"
fi

# What the guest runs: mount the usual file systems, run the command, power off.
job=$(mktemp -d "$state/job.XXXXXX")
trap 'rm -rf "$job"' EXIT
{
  printf 'cd %q\n' "$PWD"
  for v in WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES DISPLAY CI HOME PATH \
    LISP_STRESS GTEST_FILTER CTEST_OUTPUT_ON_FAILURE RUNNER_EMULATED; do
    if [ -n "${!v+x}" ]; then printf 'export %s=%q\n' "$v" "${!v}"; fi
  done
  printf '%q ' "$@"
  printf '\n'
} >"$job/cmd"
cat >"$state/guest-init.$$" <<'GUEST'
mount -t proc proc /proc
mount -t sysfs sys /sys
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
# The servers' sockets need a local /tmp; a work tree that lives in the
# host's /tmp is carried over into it.
cwd=$(sed -n 's/.*lispcwd=\([^ ]*\).*/\1/p' /proc/cmdline)
top=""
case "$cwd" in
  /tmp/?*)
    top=${cwd#/tmp/}
    top=${top%%/*}
    mkdir -p /run/keep
    mount --bind "/tmp/$top" /run/keep
    ;;
esac
mount -t tmpfs tmpfs /tmp
if [ -n "$top" ]; then
  mkdir -p "/tmp/$top"
  mount --move /run/keep "/tmp/$top"
fi
hostname vm
ip link set lo up 2>/dev/null || true
job=$(sed -n 's/.*lispjob=\([^ ]*\).*/\1/p' /proc/cmdline)
# Through a pipe, not the serial tty itself: programs that see a terminal
# (Wine's console among them) would draw with escape sequences.
{ sh "$job/cmd" </dev/null 2>&1; echo $? >"$job/rc"; } | cat >/dev/ttyS0
sync
/bin/busybox poweroff -f
GUEST
mv "$state/guest-init.$$" "$state/guest-init"

mem=${VM_MEM:-6G}
cpus=${VM_CPUS:-$(nproc)}
qemu-system-x86_64 -machine q35 -accel tcg,thread=multi -cpu ${VM_CPU:-Haswell-noTSX,-pcid,-x2apic,-tsc-deadline,-invpcid} -smp "$cpus" -m "$mem" \
  -nographic -vga none -nodefaults -no-reboot -monitor none -serial stdio \
  -kernel "$kernel" -initrd "$initrd" \
  -append "console=ttyS0 quiet loglevel=0 panic=-1 rdinit=/init lispjob=$job lispcwd=$PWD" \
  -fsdev local,id=root,path=/,security_model=passthrough,multidevs=remap \
  -device virtio-9p-pci,fsdev=root,mount_tag=host0 \
  </dev/null | tr -d '\r' | sed -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1bc//g' | grep -v -E '^\[ *[0-9]+\.[0-9]+\]|^reboot: Power down|^SeaBIOS|^Booting from ROM|^$' || true

if [ -f "$job/rc" ]; then
  rc=$(cat "$job/rc")
  exit "$rc"
fi
echo "vm.sh: the virtual machine ended without a result" >&2
exit 125
