# Sourced by the Windows checks after they cd to the repository and define fail(): finds
# Wine, makes the cross build with its suites and the Linux build to compare with (CI's,
# or one made here), and sets wine, wineserver, bin and linux.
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
bin=$PWD/build-windows/bin
linux=$PWD/build/cli/veltrano-convert
