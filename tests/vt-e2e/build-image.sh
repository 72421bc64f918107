#!/bin/sh
# Builds the test machine: a Debian kernel and an initramfs holding busybox,
# qmnkeys and qmnkeys-keyview with their shared libraries, the terminfo entry
# for "linux", the xkb data, a C.UTF-8 locale, kbd's loadkeys/kbd_mode/showkey,
# a German console keymap made by ckbcomp, and vtstate (the console's mode).
#
#   QMN_BUILD=<a qmnkeys build directory> ./build-image.sh [OUT]
#
# OUT (default: $TMPDIR/qmn-vt-rig) receives vmlinuz and initrd.gz.
# Needs (Debian): qemu-system-x86 linux-image-amd64 busybox-static kbd
# console-setup (ckbcomp) cpio gcc.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-${TMPDIR:-/tmp}/qmn-vt-rig}
build=${QMN_BUILD:?set QMN_BUILD to the build directory that holds qmnkeys}
root=$out/root
rm -rf "$root"
mkdir -p "$root/bin" "$root/usr/bin" "$root/etc" "$root/root" "$root/w" \
  "$root/usr/share/keymaps" "$root/usr/lib/locale"

cp /bin/busybox "$root/bin/busybox"
cp "$here/init" "$root/init"
chmod 755 "$root/init"

# Programs with the libraries they load, at the same paths.
copy_with_libs() {
  for program in "$@"; do
    cp "$program" "$root/usr/bin/"
    ldd "$program" | awk '/=>/ { print $3 } /^\t\// { print $1 }' | while read -r lib; do
      [ -f "$lib" ] || continue
      mkdir -p "$root$(dirname "$lib")"
      cp -L "$lib" "$root$lib"
    done
  done
}
copy_with_libs "$build/qmnkeys" "$build/qmnkeys-keyview" \
  "$(command -v loadkeys)" "$(command -v kbd_mode)" "$(command -v showkey)" \
  "$(command -v dumpkeys)"
# ld.so itself under /lib64 as the programs name it.
mkdir -p "$root/lib64"
cp -L /lib64/ld-linux-x86-64.so.2 "$root/lib64/"

gcc -O2 -Wall -Wextra -Werror -static -o "$root/usr/bin/vtstate" "$here/vtstate.c"

mkdir -p "$root/usr/share/terminfo/l"
cp "$(find /lib/terminfo /usr/share/terminfo -name linux -path '*/l/*' | head -n 1)" \
  "$root/usr/share/terminfo/l/linux"
mkdir -p "$root/usr/share/X11"
cp -r /usr/share/X11/xkb "$root/usr/share/X11/"
cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"
ckbcomp de 2>/dev/null > "$root/usr/share/keymaps/de.map"
ckbcomp us 2>/dev/null > "$root/usr/share/keymaps/us.map"

cat > "$root/etc/passwd" <<'EOF'
root:x:0:0:root:/root:/bin/sh
user:x:1000:1000:user:/w:/bin/sh
EOF
cat > "$root/etc/group" <<'EOF'
root:x:0:
tty:x:5:
user:x:1000:
EOF

(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$out/initrd.gz"
cp "$(ls /boot/vmlinuz-* | sort -V | tail -n 1)" "$out/vmlinuz"
echo "built $out/vmlinuz $out/initrd.gz ($(du -h "$out/initrd.gz" | cut -f1))"
