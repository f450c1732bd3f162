// veltrano-page-run-bench FILE.mid [RUNS]: the web page's conversion and sort run
// natively, in memory, as the page's core runs it in the browser; prints the median of
// RUNS runs (default 5) in ms. bench/web_bench.sh sets it against the page.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/note_roll.h"
#include "converter/run_observer.h"
#include "web/wasm/page_run.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: veltrano-page-run-bench FILE.mid [RUNS]\n", stderr);
        return 64;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 66;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        veltrano::RollNotes roll;
        veltrano::SilentObserver silent;
        const auto start = std::chrono::steady_clock::now();
        const veltrano::PageRun run =
            veltrano::run_page_conversion(bytes, "bench.mid", {}, roll, silent);
        const auto end = std::chrono::steady_clock::now();
        if (!run.result.ok()) {
            std::fprintf(stderr, "%s\n", run.result.message.c_str());
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.1f\n", ms[ms.size() / 2]);
    return 0;
}
