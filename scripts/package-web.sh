#!/usr/bin/env bash
# Builds the web page (its core for wasm32-wasi in build-wasm/) and packs it:
# out/veltrano-web/veltrano.html, one file that works opened from the disk or from any
# static server, and out/veltrano-web.zip with it and README.txt. Packages:
# scripts/deps/web.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release \
    -DVELTRANO_WERROR=OFF >/dev/null
cmake --build build-wasm -j"$(nproc)" >/dev/null
rm -rf out/veltrano-web out/veltrano-web.zip
mkdir -p out/veltrano-web
cp build-wasm/web/veltrano.html out/veltrano-web/
sed 's/\r*$/\r/' packaging/web-readme.txt >out/veltrano-web/README.txt
# The same sources give the same zip: the time of the last commit, names in order.
stamp=$(git log -1 --format=%cd --date=format:%Y%m%d%H%M.%S 2>/dev/null || echo 202601010000)
touch -t "$stamp" out/veltrano-web out/veltrano-web/*
(cd out && zip -q -X -D veltrano-web.zip veltrano-web/README.txt veltrano-web/veltrano.html)
echo "out/veltrano-web/veltrano.html: $(stat -c %s out/veltrano-web/veltrano.html) bytes;" \
    "out/veltrano-web.zip: $(stat -c %s out/veltrano-web.zip) bytes"
