#!/usr/bin/env bash
# Cross-builds the Windows programs (scripts/build-windows.sh) and packs them into
# out/veltrano-windows-x86_64.zip: the window veltrano.exe, veltrano-convert.exe,
# veltrano-sort.exe, the web page veltrano.html, README.txt and LICENSE.txt, both with CR LF
# line ends, in one folder. Packages: scripts/deps/windows.txt and web.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh >/dev/null
scripts/package-web.sh >/dev/null
name=veltrano-windows-x86_64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp build-windows/bin/veltrano.exe build-windows/bin/veltrano-convert.exe \
    build-windows/bin/veltrano-sort.exe "$stage/$name/"
# strip writes the time into a PE file but where SOURCE_DATE_EPOCH says otherwise: 0,
# as the linker leaves it.
SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip "$stage/$name"/*.exe
cp out/veltrano-web/veltrano.html "$stage/$name/"
sed 's/\r*$/\r/' packaging/windows-readme.txt >"$stage/$name/README.txt"
sed 's/\r*$/\r/' LICENSE >"$stage/$name/LICENSE.txt"
# The same sources give the same zip: the time of the last commit, in UTC, since a zip
# keeps local times; names in the C locale's order. The programs carry no link time.
export TZ=UTC LC_ALL=C
stamp=$(git log -1 --format=%cd --date=format-local:%Y%m%d%H%M.%S 2>/dev/null || echo 202601010000)
find "$stage/$name" -exec touch -t "$stamp" {} +
mkdir -p out
rm -f "out/$name.zip"
(cd "$stage" && zip -q -X -D "$OLDPWD/out/$name.zip" "$name"/*)
echo "out/$name.zip: $(stat -c %s "out/$name.zip") bytes"
