#!/usr/bin/env bash
# The Debian package installed, used, upgraded and removed for real, in a copy of this machine
# (an overlay over / in a private mount namespace) so that nothing here changes.
#   debian_package.sh BUILD_DIR
# shellcheck source=../support/prologue.sh
source "$(dirname "$(realpath "$0")")/../support/prologue.sh"
build=$(realpath "$1")
deb=$(echo "$build"/packaging/debian/norvane_*.deb)
[ "$(id -u)" = 0 ] || { echo "needs root, to install a package"; exit 77; }
[ -f "$deb" ] || fail "no package in $build/packaging/debian"

# The package as built: what it holds, its dependencies, and hardened units.
contents=$(dpkg-deb -c "$deb")
for entry in '-rwxr-xr-x root/root .* ./opt/norvane/norvane$' \
  '-rwxr-xr-x root/root .* ./usr/lib/norvane/norvane-service$' \
  '-rw-r--r-- root/root .* ./opt/norvane/Norvane.ini$' \
  './lib/systemd/system/norvane-update.socket$' './lib/systemd/system/norvane-update.service$' \
  './usr/share/applications/norvane.desktop$' './etc/xdg/autostart/norvane.desktop$'; do
  echo "$contents" | matches -e "$entry" || fail "the package lacks $entry: $contents"
done
dpkg-deb -f "$deb" Depends | matches 'libqt6widgets6.*libssl3.*adduser' ||
  fail "dependencies: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -e "$deb" "$work/control"
matches -x /opt/norvane/Norvane.ini < "$work/control/conffiles" || fail "Norvane.ini is no conffile"
shellcheck -s sh "$work/control/postinst" "$work/control/prerm" "$work/control/postrm"
dpkg-deb -x "$deb" "$work/tree"
systemd-analyze security --offline=yes --threshold=50 \
  "$work/tree/lib/systemd/system/norvane-update.service" > "$work/security" 2>&1 ||
  fail "the service's exposure: $(tail -n 3 "$work/security")"
echo "ok: the package holds the launcher, the service, its units and desktop entries"

# Installed in the copy: as root the whole run, then as a clerk.
root=$work/root
mkdir -p "$root/upper" "$root/work" "$root/merged"
cp "$deb" "$work/norvane.deb"
cp "$build/tools/norvane-update" "$work/norvane-update"
unshare --mount --propagation private bash -s "$root" "$work" << 'INNER' || fail "in the copy"
set -euo pipefail
root=$1 work=$2 m=$1/merged
mount -t overlay overlay -o "lowerdir=/,upperdir=$root/upper,workdir=$root/work" "$m" 2>/dev/null ||
  { echo "no overlay file system here"; exit 77; }
mount --bind /proc "$m/proc"
mount --bind /dev "$m/dev"
mount -t tmpfs tmpfs "$m/run"
mkdir -p "$m/inside"
mount --bind "$work" "$m/inside"
chmod 755 "$m/inside"
exec chroot "$m" bash -s << 'CHROOT'
set -euo pipefail
fail() { echo "FAIL: $*"; exit 1; }
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q /inside/norvane.deb > /inside/apt.log 2>&1 || fail "install: $(tail -n 5 /inside/apt.log)"
getent passwd norvane | grep -q ':/nonexistent:' || fail "no system account norvane"
[ "$(stat -c '%U:%G %a' /opt/norvane)" = "root:norvane 1775" ] || fail "/opt/norvane: $(stat -c '%U:%G %a' /opt/norvane)"
[ "$(stat -c '%U %a' /opt/norvane/Norvane.ini)" = "root 644" ] || fail "Norvane.ini is not root's"
[ -L /etc/systemd/system/sockets.target.wants/norvane-update.socket ] || fail "the socket is not enabled"
echo "ok: installed: the account, the folder the system's, the socket enabled"

mkdir -p /inside/central && echo program > /inside/central/Treasury.exe && chmod -R a+rX /inside/central
printf '[Servidor]\nLocal Exe=/inside/central\n' > /opt/norvane/Norvane.ini
# As systemd would start it: the socket the unit names, the command and account the service names.
socket=$(sed -n 's/^ListenStream=//p' /lib/systemd/system/norvane-update.socket)
command=$(sed -n 's/^ExecStart=//p' /lib/systemd/system/norvane-update.service)
account=$(sed -n 's/^User=//p' /lib/systemd/system/norvane-update.service)
mkdir -p "$(dirname "$socket")" && chown "$account" "$(dirname "$socket")"
# shellcheck disable=SC2086
runuser -u "$account" -- systemd-socket-activate -l "$socket" $command > /inside/service.log 2>&1 &
service=$!
trap 'kill "$service" 2> /dev/null || true' EXIT
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
chmod "$(sed -n 's/^SocketMode=//p' /lib/systemd/system/norvane-update.socket)" "$socket"
id norvane-clerk > /dev/null 2>&1 || useradd --no-create-home norvane-clerk
out=$(runuser -u norvane-clerk -- /inside/norvane-update --dir /opt/norvane --module Treasury.exe --verbose 2>&1) ||
  fail "a clerk's update: $out $(cat /inside/service.log)"
echo "$out" | grep -q 'through the update service' || fail "not through the service: $out"
[ "$(stat -c %U /opt/norvane/Treasury.exe)" = norvane ] || fail "Treasury.exe is not the service's"
! runuser -u norvane-clerk -- sh -c 'echo x >> /opt/norvane/Treasury.exe' 2>/dev/null || fail "a clerk changed Treasury.exe"
! runuser -u norvane-clerk -- sh -c 'echo x >> /opt/norvane/Norvane.ini' 2>/dev/null || fail "a clerk changed Norvane.ini"
echo "ok: a clerk's update goes through the service and leaves the clerk nothing to change"

# An upgrade keeps the edited settings and what was fetched; removal takes the account away.
rm -rf /inside/upgrade && dpkg-deb -R /inside/norvane.deb /inside/upgrade
sed -i 's/^Version: \(.*\)$/Version: \1.1/' /inside/upgrade/DEBIAN/control
dpkg-deb --root-owner-group -b /inside/upgrade /inside/norvane-next.deb > /dev/null
apt-get install -y -q /inside/norvane-next.deb >> /inside/apt.log 2>&1 || fail "upgrade: $(tail -n 5 /inside/apt.log)"
grep -qx 'Local Exe=/inside/central' /opt/norvane/Norvane.ini || fail "the upgrade lost Norvane.ini"
[ "$(cat /opt/norvane/Treasury.exe)" = program ] || fail "the upgrade lost Treasury.exe"
echo "ok: an upgrade keeps Norvane.ini and the installation"
kill "$service" && wait "$service" 2> /dev/null || true
apt-get remove -y -q norvane >> /inside/apt.log 2>&1 || fail "removal: $(tail -n 5 /inside/apt.log)"
! getent passwd norvane > /dev/null || fail "the account stayed"
[ ! -e /lib/systemd/system/norvane-update.service ] && [ ! -e /usr/share/applications/norvane.desktop ] &&
  [ ! -e /opt/norvane/norvane ] || fail "the programs stayed"
[ ! -e /etc/systemd/system/sockets.target.wants/norvane-update.socket ] || fail "the socket stays enabled"
[ -z "$(find /opt/norvane -not -user root)" ] || fail "files of a removed account stay"
apt-get purge -y -q norvane >> /inside/apt.log 2>&1 || fail "purge: $(tail -n 5 /inside/apt.log)"
[ ! -e /opt/norvane ] || fail "a purge left /opt/norvane"
echo "ok: removal takes the programs, the units and the account; a purge the folder"
CHROOT
INNER
