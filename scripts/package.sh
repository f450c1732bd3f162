#!/usr/bin/env bash
# Builds the Debian package veltrano into out/, from a Release build of its own in
# build-package/ with Debian's hardening flags; the tests and benchmarks are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
# The page first: the package carries it (/usr/share/veltrano/veltrano.html).
scripts/package-web.sh >/dev/null
# Debian's compiler and linker flags with all hardening: fortified functions, stack
# protector, full RELRO with immediate binding.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)"
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
# A fresh configuration each time, so flags of an earlier run do not linger in the cache.
rm -rf build-package/CMakeCache.txt build-package/_CPack_Packages build-package/veltrano_*.deb
# Warnings do not stop a package build: a newer compiler must not make it fail.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVELTRANO_APP=ON -DVELTRANO_WERROR=OFF -DVELTRANO_BENCH=OFF -DVELTRANO_TESTS=OFF -DVELTRANO_FUZZ=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DVELTRANO_WEB_PAGE="$PWD/out/veltrano-web/veltrano.html" \
    >/dev/null
cmake --build build-package -j8 --target veltrano_installed
(cd build-package && cpack -G DEB >/dev/null)
mkdir -p out
rm -f out/veltrano_*.deb
cp build-package/veltrano_*.deb out/
ls out/veltrano_*.deb
