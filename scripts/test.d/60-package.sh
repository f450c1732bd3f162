#!/usr/bin/env bash
# Builds the Debian package, checks what it holds with dpkg-deb, lintian and
# desktop-file-validate, installs it with apt as CI's root, converts an example with
# the installed program, finds its manual page, and removes it again, checking that
# nothing of it is left. The package is purged on failure too.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
scratch="$(mktemp -d)"
installed=no
cleanup() {
    if [ "$installed" = yes ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq veltrano >/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "60-package: $*" >&2
    exit 1
}

scripts/package.sh >"$scratch/package.log" 2>&1 || { cat "$scratch/package.log"; fail "package.sh failed"; }
debs=(out/veltrano_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "wanted one out/veltrano_*.deb, found: ${debs[*]}"
deb="${debs[0]}"
echo "60-package: built $deb ($(stat -c %s "$deb") bytes)"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$scratch/contents"
wanted=(
    /usr/bin/veltrano
    /usr/bin/veltrano-convert
    /usr/share/applications/veltrano.desktop
    /usr/share/icons/hicolor/scalable/apps/veltrano.svg
    /usr/share/man/man1/veltrano.1.gz
    /usr/share/man/man1/veltrano-convert.1.gz
    /usr/share/doc/veltrano/copyright
    /usr/share/veltrano/veltrano.html
)
for size in 16 32 48 64 128 256; do
    wanted+=("/usr/share/icons/hicolor/${size}x${size}/apps/veltrano.png")
done
# The run's own sort, found beside the programs' folder in ../libexec/veltrano.
wanted+=(/usr/libexec/veltrano/veltrano-sort)
for path in "${wanted[@]}"; do
    grep -qxF "$path" "$scratch/contents" || fail "$path is not in the package"
done
for size in 16 32 48 64 128 256; do
    dpkg-deb --fsys-tarfile "$deb" |
        tar -xO "./usr/share/icons/hicolor/${size}x${size}/apps/veltrano.png" >"$scratch/icon.png"
    file "$scratch/icon.png" | grep -q "PNG image data, $size x $size" ||
        fail "icon ${size}x${size}: $(file -b "$scratch/icon.png")"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "Depends lacks the Qt libraries"
dpkg-deb -f "$deb" Recommends | grep -q timgm6mb-soundfont || fail "the soundfont is not recommended"

lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
mkdir "$scratch/root"
dpkg-deb -x "$deb" "$scratch/root"
desktop-file-validate "$scratch/root/usr/share/applications/veltrano.desktop" ||
    fail "desktop-file-validate complains"

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log"; fail "apt-get install failed"; }
installed=yes
[ "$(command -v veltrano-convert)" = /usr/bin/veltrano-convert ] ||
    fail "veltrano-convert on PATH is $(command -v veltrano-convert || echo nothing)"
mkdir "$scratch/folder"
(cd "$scratch/folder" && veltrano-convert "$repo/examples/tune_format1.mid") ||
    fail "the installed veltrano-convert failed with status $?"
[ -s "$scratch/folder/mdl1.tra" ] || fail "the installed veltrano-convert left no mdl1.tra"
grep -q "^sort /+6 < \"$scratch/folder/RES_FILE.TXT\" > \"$scratch/folder/mdl1.tra\"" \
    "$scratch/folder/mdl.bat" || fail "mdl.bat does not name the work folder: $(cat "$scratch/folder/mdl.bat")"
[ "$(man -w veltrano-convert)" = /usr/share/man/man1/veltrano-convert.1.gz ] ||
    fail "man -w veltrano-convert gives $(man -w veltrano-convert 2>&1)"
MANPAGER=cat man veltrano 2>/dev/null | grep -q "Where the work files go" || fail "man veltrano"

# The installed window may not write beside itself, not even as root: it makes the
# per-user folder at start. Offscreen it runs until the timeout ends it.
mkdir "$scratch/home"
status=0
HOME="$scratch/home" XDG_DATA_HOME="" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen \
    timeout 3 /usr/bin/veltrano >"$scratch/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$scratch/window.log"; fail "the installed window ended with $status"; }
[ -d "$scratch/home/.local/share/Veltrano" ] || fail "the installed window made no per-user folder"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq veltrano >/dev/null
installed=no
left=$(ls -d /usr/bin/veltrano* /usr/libexec/veltrano /usr/share/applications/veltrano.desktop \
    /usr/share/man/man1/veltrano* /usr/share/icons/hicolor/*/apps/veltrano.* \
    /usr/share/doc/veltrano 2>/dev/null || true)
[ -z "$left" ] || fail "left after removal: $left"
dpkg-query -W veltrano >/dev/null 2>&1 && fail "dpkg still knows veltrano"
echo "60-package: package built, checked, installed, used and removed cleanly"
