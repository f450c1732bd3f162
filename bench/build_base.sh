# Sourced by the benchmarks: build_base REV DIR builds revision REV's own tree, from git
# archive into DIR-src, into DIR beside ours, and sets base_convert to its converter.
build_base() {
    echo "== building $1 into $2" >&2
    rm -rf "$2-src" && mkdir -p "$2-src"
    git archive "$1" | tar -x -C "$2-src"
    cmake -S "$2-src" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELTRANO_APP=OFF -DVELTRANO_TESTS=OFF -DVELTRANO_BENCH=OFF >/dev/null
    cmake --build "$2" -j"$(nproc)" --target veltrano-convert veltrano-sort >/dev/null
    base_convert=$2/cli/veltrano-convert
}
