#!/usr/bin/env bash
# The web page: its core built for wasm32-wasi, the one-file page, and the page's tests
# in Debian's Chromium (web/test, playwright-core from the lock file): opened from the
# disk and from a static server, every download against veltrano-convert's output.
# Needs the native build (build/) that scripts/test.sh makes first.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh web
convert="${VELTRANO_CONVERT:-$PWD/build/cli/veltrano-convert}"
[ -x "$convert" ] || { echo "55-web: no $convert; build the native programs first" >&2; exit 1; }
cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=Release \
    -DVELTRANO_WERROR=ON >/dev/null
cmake --build build-wasm -j"$(nproc)" >/dev/null
wasm=build-wasm/web/veltrano.wasm
echo "55-web: veltrano.wasm $(stat -c %s "$wasm") bytes ($(gzip -9c "$wasm" | wc -c) gzipped)," \
    "veltrano.html $(stat -c %s build-wasm/web/veltrano.html) bytes"
(cd web/test && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
VELTRANO_PAGE="$PWD/build-wasm/web/veltrano.html" VELTRANO_CONVERT="$convert" \
    node --test web/test/page.test.mjs
