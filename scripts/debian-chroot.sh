#!/usr/bin/env bash
# Builds the Debian package in a clean chroot of a Debian release, as a build daemon would, and
# tries it there as a lab's administrator would: dpkg-buildpackage (which runs the tests), lintian
# --pedantic, apt-get install of the package, the summary on the installed examples and the
# window under Xvfb with a screenshot.
# Usage (as root): scripts/debian-chroot.sh bookworm|trixie
# The chroot is made afresh each run under ZELQOR_CHROOT_DIR (default /var/tmp/zelqor-chroot),
# with the downloaded packages kept beside it for the next run (cache-<release>, apt-<release>);
# the results (the package, the build log, lintian's output, the package's fields, the summary's
# output and the screenshot) go to its <release>-out folder. The mirror is ZELQOR_DEBIAN_MIRROR, else the first Debian
# archive in this machine's apt sources, else deb.debian.org.
set -euo pipefail

release=${1:-}
case $release in
bookworm | trixie) ;;
*)
    echo "usage: debian-chroot.sh bookworm|trixie" >&2
    exit 2
    ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "debian-chroot.sh: debootstrap and chroot need root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "debian-chroot.sh: debootstrap is missing (apt-get install debootstrap)" >&2; exit 1; }

source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${ZELQOR_CHROOT_DIR:-/var/tmp/zelqor-chroot}
root=$work/$release
out=$work/$release-out
mirror=${ZELQOR_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -oE '^(deb|URIs:)[[:space:]]+https?://[^[:space:]]+/debian/?([[:space:]]|$)' | head -n1 | awk '{print $2}' || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}

mounted=()
cleanup() {
    for ((k = ${#mounted[@]} - 1; k >= 0; k--)); do
        umount -l "${mounted[k]}" 2>/dev/null || true
    done
}
trap cleanup EXIT
mount_in() { # TYPE SOURCE TARGET
    mkdir -p "$3"
    mount -t "$1" "$2" "$3"
    mounted+=("$3")
}
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"; }
as_builder() { in_root runuser -u builder -- env HOME=/home/builder "$@"; }

echo "== $release from $mirror into $root"
# A chroot still in use (a run that has not ended) is never removed.
if grep -q " $root/" /proc/mounts; then
    echo "debian-chroot.sh: something is still mounted under $root" >&2
    exit 1
fi
rm -rf "$root" "$out"
mkdir -p "$work/cache-$release" "$out"
debootstrap --variant=buildd --cache-dir="$work/cache-$release" "$release" "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_in proc proc "$root/proc"
mount_in sysfs sysfs "$root/sys"
mount_in devpts devpts "$root/dev/pts"
mount_in tmpfs tmpfs "$root/dev/shm"
# The packages apt downloads in the chroot are kept for the next run too.
mkdir -p "$work/apt-$release" "$root/var/cache/apt/archives"
mount --bind "$work/apt-$release" "$root/var/cache/apt/archives"
mounted+=("$root/var/cache/apt/archives")

# The source as the working tree holds it (tracked files only), built by a user who is not root,
# so that the tests of unwritable files mean what they say.
in_root useradd --create-home builder
mkdir -p "$root/home/builder/src/zelqor"
git -C "$source_dir" ls-files -z | (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$root/home/builder/src/zelqor"
in_root chown -R builder:builder /home/builder/src

in_root apt-get update
in_root apt-get install -y --no-install-recommends lintian
in_root apt-get build-dep -y /home/builder/src/zelqor
echo "== dpkg-buildpackage"
# One build at a time on this machine, whatever the release: two jobs each.
flock "$work/build.lock" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
    runuser -u builder -- env HOME=/home/builder sh -c 'cd /home/builder/src/zelqor && dpkg-buildpackage -us -uc -b -j2' \
    2>&1 | tee "$out/build.log"
cp "$root"/home/builder/src/zelqor_*.deb "$root"/home/builder/src/zelqor_*.changes "$out/"
deb=$(cd "$root/home/builder/src" && ls zelqor_*_amd64.deb)

echo "== lintian --pedantic"
# A finding fails the run at its end, after the package has been tried.
lintian_ok=true
as_builder sh -c 'cd /home/builder/src && lintian --pedantic --info --fail-on error,warning zelqor_*_amd64.changes' 2>&1 |
    tee "$out/lintian.txt" || lintian_ok=false

echo "== the package's fields"
in_root dpkg-deb -I "/home/builder/src/$deb" | tee "$out/fields.txt"

echo "== installed"
in_root apt-get install -y "/home/builder/src/$deb" 2>&1 | tee "$out/install.log"
in_root apt-get install -y --no-install-recommends xauth imagemagick
in_root sh -c 'zelqor --version && zelqor-summary --version' | tee "$out/programs.txt"
in_root zelqor-summary /usr/share/doc/zelqor/docs/example-results.csv 2>&1 | tee -a "$out/programs.txt"
in_root sh -c 'zelqor-summary --across /usr/share/doc/zelqor/docs/study/*.csv' 2>&1 | tee -a "$out/programs.txt"
# The package's own test of the installed programs (debian/tests), then a screenshot.
as_builder sh -c 'cd /home/builder/src/zelqor && debian/tests/installed-programs' 2>&1 | tee "$out/installed-programs.txt"
in_root runuser -u builder -- env HOME=/home/builder xvfb-run -a -s "-screen 0 1100x760x24" sh -c '
    cd /tmp && zelqor & pid=$!
    timeout 60 xdotool search --sync --onlyvisible --name Zelqor >/dev/null
    sleep 1
    xwd -root -silent | convert xwd:- /tmp/window.png
    kill "$pid"'
cp "$root/tmp/window.png" "$out/window.png"
echo "== $release: the package and what it showed are in $out"
$lintian_ok || { echo "debian-chroot.sh: lintian found errors or warnings ($out/lintian.txt)" >&2; exit 1; }
