#!/usr/bin/env bash
# Cross-builds veltrano-convert.exe, veltrano-sort.exe and the window veltrano.exe for
# 64-bit Windows with Debian's mingw-w64 (posix threads), linked statically so that they
# need no DLL but Windows' own, into build-windows/bin. With --tests the Qt-free suites
# and the window's driver are built beside them, GoogleTest from Debian's sources.
# Packages: scripts/deps/windows.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELTRANO_WINDOWS_BUILD:-build-windows}
targets=(veltrano-convert veltrano-sort veltrano-window)
tests=OFF
if [ "${1:-}" = "--tests" ]; then
    tests=ON
    targets+=(veltrano_converter_tests veltrano_job_tests veltrano_system_tests
        veltrano_table_sort_tests veltrano_brain_tests veltrano-hold-lock veltrano-window-driver)
fi
gtest=/usr/src/googletest
if [ "$tests" = ON ] && [ ! -f "$gtest/CMakeLists.txt" ]; then
    echo "build-windows.sh: GoogleTest's sources are missing in $gtest (package googletest)" >&2
    exit 1
fi
# The tool chain is read when the build folder is made, and only then.
toolchain=()
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
cmake -S . -B "$build" "${toolchain[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DVELTRANO_WERROR=ON -DVELTRANO_APP=OFF -DVELTRANO_BENCH=OFF \
    -DVELTRANO_TESTS="$tests" -DVELTRANO_GTEST_SOURCE="$gtest" \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$PWD/$build/bin" >/dev/null
cmake --build "$build" -j"${VELTRANO_JOBS:-8}" --target "${targets[@]}"
# A DLL other than Windows' own would make the zip incomplete.
# The window adds the system's controls, drawing, common dialogs, sound, and COM's
# allocator for the per-user folder's name.
for program in "$build"/bin/veltrano-convert.exe "$build"/bin/veltrano-sort.exe \
    "$build"/bin/veltrano.exe; do
    if x86_64-w64-mingw32-objdump -p "$program" | grep -i 'DLL Name' |
        grep -viE 'kernel32|msvcrt|shell32|user32|advapi32|api-ms-win|ntdll|bcrypt|ws2_32' |
        grep -viE 'comctl32|comdlg32|gdi32|winmm|ole32'; then
        echo "build-windows.sh: $program needs a DLL that Windows does not have" >&2
        exit 1
    fi
done
