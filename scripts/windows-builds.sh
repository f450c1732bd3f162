# Sourced by the Windows checks once they are in the repository: defines fail(), finds
# Wine, makes the cross build with its suites and the Linux build to compare with (CI's,
# or one made here), and sets repo, started, wine, wineserver, bin, linux and scratch (a
# fresh folder the caller removes).
repo=$PWD
started=$SECONDS
fail() {
    echo "$(basename "$0" .sh): $*" >&2
    exit 1
}

wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || fail "Wine is missing (package wine64)"
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

scripts/build-windows.sh --tests >/dev/null || fail "the cross build failed"
[ -f build/CMakeCache.txt ] ||
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_APP=OFF -DVELTRANO_BENCH=ON \
        >/dev/null
cmake --build build -j"${VELTRANO_JOBS:-8}" --target veltrano-convert veltrano-sort \
    veltrano-make-midi >/dev/null || fail "the Linux build failed"
bin=$repo/build-windows/bin
linux=$repo/build/cli/veltrano-convert
scratch=$(mktemp -d)
chmod 755 "$scratch"
