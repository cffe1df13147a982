#!/bin/bash
# Build and boot a small Debian 12 VM (systemd, AppArmor enforcing, CUPS) to try the
# product's Debian packages under the system's own, AppArmor-confined cupsd.
# Everything comes from the Debian package registry (mmdebstrap + qemu); nothing else is
# downloaded. Run as root.
#
#   mkvm.sh build                build $VMDIR/rootfs (mmdebstrap) and $VMDIR/disk.raw (ext4)
#   mkvm.sh run SHARE [STAGE]    boot; the guest mounts SHARE (9p, read-write) at /mnt/host and
#                                STAGE (read-only, default $STAGE) at /mnt/stage, runs
#                                /mnt/host/run.sh as root (output: SHARE/out/run.log), then
#                                powers off. Serial console -> SHARE/out/console.log.
#   mkvm.sh test SHARE DEB...    the package test: fills SHARE with run.sh (print-test.sh beside
#                                this script), vprinterd ($VPRINTERD) and the .deb files, then
#                                `run SHARE`; SHARE/out/run.log ends with the verdict
#   mkvm.sh shell [SHARE]        boot interactively: serial console on this terminal, root
#                                auto-login, no test run (Ctrl-A X quits qemu)
#
# Environment: VMDIR (default: ${TMPDIR:-/tmp}/velqor-vm), STAGE (a DESTDIR install of
# the product), MEM (MiB, default 2048), SMP (default 2), ACCEL (tcg|kvm|auto, default tcg),
# SNAPSHOT (on: every boot starts from the pristine disk.raw, writes are dropped; off keeps
# them), DISK_SIZE (default 3G), TIMEOUT (seconds for `run`, default 900), VPRINTERD (the virtual
# printer binary for `test`).
# ACCEL defaults to tcg: on this host KVM opens (nested; -cpu host/max abort on MSR 0x10a,
# -cpu qemu64 starts) but the guest kernel then hangs right after SeaBIOS. See README.md.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
VMDIR=${VMDIR:-${TMPDIR:-/tmp}/velqor-vm}
STAGE=${STAGE:-}       # optional second share for `run`, read-only at /mnt/stage
MEM=${MEM:-2048}
SMP=${SMP:-2}
ACCEL=${ACCEL:-tcg}
VPRINTERD=${VPRINTERD:-}   # the built virtual printer (needed by test)
DISK_SIZE=${DISK_SIZE:-3G}
TIMEOUT=${TIMEOUT:-900}
SNAPSHOT=${SNAPSHOT:-on}

PACKAGES=linux-image-amd64,initramfs-tools,systemd-sysv,udev,dbus,kmod,procps,iproute2,less,
PACKAGES+=apparmor,apparmor-utils,cups,cups-client,cups-filters,ghostscript,poppler-utils,
PACKAGES+=libjbig0,libpng16-16,libcups2,file,
# What the product's packages depend on: the guest has no network, so apt must find them installed.
PACKAGES+=libusb-1.0-0,libqt6core6,libqt6gui6,libqt6widgets6,fonts-wqy-zenhei,libpappl1

need_root() { [ "$(id -u)" = 0 ] || { echo "mkvm.sh: run as root" >&2; exit 1; }; }

host_tools() {
  command -v mmdebstrap >/dev/null && command -v qemu-system-x86_64 >/dev/null && command -v mkfs.ext4 >/dev/null \
    || apt-get install -y mmdebstrap qemu-system-x86 qemu-utils e2fsprogs
}

# The guest's boot-time hook: mount the shares, run /mnt/host/run.sh if present, power off.
guest_hook() {
  cat <<'EOF'
#!/bin/bash
# vmtest-boot: run by vmtest.service at boot (see mkvm.sh)
modprobe -a 9p 9pnet_virtio 2>/dev/null
mkdir -p /mnt/host /mnt/stage
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 host /mnt/host 2>/dev/null || exit 0
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,ro stage /mnt/stage 2>/dev/null || true
[ -f /mnt/host/run.sh ] || exit 0
mkdir -p /mnt/host/out
echo "vmtest: running /mnt/host/run.sh" >/dev/console
bash /mnt/host/run.sh >/mnt/host/out/run.log 2>&1
echo "vmtest: run.sh exited $?" >>/mnt/host/out/run.log
sync
[ -f /mnt/host/keep-running ] || systemctl --no-block poweroff
EOF
}

cmd_build() {
  need_root; host_tools
  mkdir -p "$VMDIR"
  local root=$VMDIR/rootfs hook
  rm -rf "$root" "$VMDIR/disk.raw"
  hook=$(mktemp); guest_hook >"$hook"
  local t0=$SECONDS
  # Recommends are not installed (mmdebstrap's default), so the VM stays small.
  mmdebstrap --variant=minbase --include="$PACKAGES" \
    --customize-hook='echo debvm >"$1/etc/hostname"' \
    --customize-hook='printf "127.0.0.1 localhost\n127.0.1.1 debvm\n" >"$1/etc/hosts"' \
    --customize-hook='printf "/dev/vda / ext4 rw,errors=remount-ro 0 1\n" >"$1/etc/fstab"' \
    --customize-hook='chroot "$1" passwd -d root' \
    --customize-hook="upload $hook /usr/local/sbin/vmtest-boot" \
    --customize-hook='chmod 755 "$1/usr/local/sbin/vmtest-boot"' \
    --customize-hook='printf "[Unit]\nDescription=run /mnt/host/run.sh from the host share\nAfter=multi-user.target apparmor.service\n[Service]\nType=oneshot\nExecStart=/usr/local/sbin/vmtest-boot\nStandardOutput=journal+console\n[Install]\nWantedBy=multi-user.target\n" >"$1/etc/systemd/system/vmtest.service"' \
    --customize-hook='chroot "$1" systemctl enable vmtest.service' \
    --customize-hook='mkdir -p "$1/etc/systemd/system/serial-getty@ttyS0.service.d" && printf "[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin root --keep-baud 115200,57600,38400,9600 %%I \$TERM\n" >"$1/etc/systemd/system/serial-getty@ttyS0.service.d/autologin.conf"' \
    bookworm "$root" 2>&1 | tee "$VMDIR/mmdebstrap.log"
  rm -f "$hook"
  echo "mmdebstrap: $((SECONDS - t0)) s"
  t0=$SECONDS
  mkfs.ext4 -q -F -L debvm -d "$root" "$VMDIR/disk.raw" "$DISK_SIZE"
  echo "mkfs.ext4 -d: $((SECONDS - t0)) s; image $VMDIR/disk.raw"
}

accel_args() {
  local a=$ACCEL rc=0
  if [ "$a" = auto ]; then
    # Nested KVM on this host rejects -cpu host/max (MSR 0x10a assertion); qemu64 + KVM works.
    # Probe: a paused KVM guest that is still alive after 3 s means KVM is usable.
    timeout 3 qemu-system-x86_64 -accel kvm -cpu qemu64 -m 64 -nodefaults -display none -S \
      >/dev/null 2>&1 || rc=$?
    if [ "$rc" = 124 ]; then a=kvm; else a=tcg; fi
  fi
  if [ "$a" = kvm ]; then echo "-accel kvm -cpu qemu64"; else echo "-accel tcg,thread=multi -cpu max"; fi
}

qemu_args() {
  local root=$VMDIR/rootfs kernel initrd
  kernel=$(ls "$root"/boot/vmlinuz-* | sort -V | tail -1)
  initrd=$(ls "$root"/boot/initrd.img-* | sort -V | tail -1)
  # shellcheck disable=SC2046
  echo $(accel_args) -m "$MEM" -smp "$SMP" -nodefaults -nographic -no-reboot \
    -kernel "$kernel" -initrd "$initrd" \
    -drive "file=$VMDIR/disk.raw,format=raw,if=virtio,snapshot=$SNAPSHOT" -nic none \
    -serial mon:stdio
}

cmd_run() {
  need_root
  local share=${1:?usage: mkvm.sh run SHARE [STAGE]}
  share=$(cd "$share" && pwd); mkdir -p "$share/out"
  local stage=${2:-${STAGE:-$share}}   # without a stage, /mnt/stage shows SHARE (put packages there)
  local t0=$SECONDS rc=0
  # shellcheck disable=SC2046
  timeout "$TIMEOUT" qemu-system-x86_64 $(qemu_args) \
    -append "root=/dev/vda rw console=ttyS0 apparmor=1 security=apparmor" \
    -virtfs "local,path=$share,mount_tag=host,security_model=passthrough,id=host" \
    -virtfs "local,path=$stage,mount_tag=stage,security_model=passthrough,readonly=on,id=stage" \
    </dev/null >"$share/out/console.log" 2>&1 || rc=$?
  echo "qemu exited $rc after $((SECONDS - t0)) s; console: $share/out/console.log; run log: $share/out/run.log"
  return $rc
}

cmd_test() {
  local share=${1:?usage: mkvm.sh test SHARE DEB...}
  shift
  [ $# -gt 0 ] || { echo "mkvm.sh test: name the .deb files" >&2; exit 2; }
  [ -x "$VPRINTERD" ] || { echo "set VPRINTERD to the built vprinterd" >&2; exit 2; }
  mkdir -p "$share"; rm -rf "$share/out" "$share"/*.deb
  install -m 0755 "$HERE/print-test.sh" "$share/run.sh"
  install -m 0755 "$VPRINTERD" "$share/vprinterd"
  cp "$@" "$share/"
  cmd_run "$share"
  local verdict
  verdict=$(grep -E '^(PASS|FAIL)' "$share/out/run.log" | tail -n 1)
  echo "${verdict:-FAIL: no verdict in $share/out/run.log}"
  [ "${verdict%% *}" = PASS ]
}

cmd_shell() {
  need_root
  local extra=()
  if [ -n "${1:-}" ]; then
    extra=(-virtfs "local,path=$(cd "$1" && pwd),mount_tag=host,security_model=passthrough,id=host"
           -virtfs "local,path=${STAGE:-$(cd "$1" && pwd)},mount_tag=stage,security_model=passthrough,readonly=on,id=stage")
    touch "$1/keep-running"
  fi
  # shellcheck disable=SC2046
  qemu-system-x86_64 $(qemu_args) "${extra[@]}" \
    -append "root=/dev/vda rw console=ttyS0 apparmor=1 security=apparmor"
  [ -n "${1:-}" ] && rm -f "$1/keep-running"
}

case ${1:-} in
  build) shift; cmd_build "$@" ;;
  run) shift; cmd_run "$@" ;;
  test) shift; cmd_test "$@" ;;
  shell) shift; cmd_shell "$@" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 2 ;;
esac
