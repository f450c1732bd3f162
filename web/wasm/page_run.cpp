#include "web/wasm/page_run.h"

#include <cstdint>

#include "converter/byte_source.h"
#include "converter/conversion.h"
#include "converter/status.h"
#include "table_order/memory_sort.h"

namespace veltrano {

PageRun run_page_conversion(std::string_view bytes, const std::string& name,
                            const NoteChoice& choice, RollNotes& roll, RunObserver& observer) {
    PageRun run;
    roll.clear();
    MemorySource source(bytes);
    PageTextSink records(run.records);
    observer.run_started();
    run.result = convert(source, static_cast<std::int64_t>(bytes.size()), name, records,
                         "RES_FILE.TXT", observer, {}, &roll, choice);
    observer.run_finished();
    roll.finish();
    if (!run.result.ok()) return run;
    // The table has the records' lines, and a last line's '\n' when it had none: room
    // for it is taken at once, so that it never needs a second copy to grow.
    table_order::MemorySort sort;
    PageText& table = run.table;
    const auto append = [&table](const char* data, std::size_t n) { return table.append(data, n); };
    if (!sort.add(run.records.view()) || !table.reserve(run.records.size() + 1) ||
        !sort.write(append)) {
        table.clear();
        run.result.fail(Status::cannot_write_file,
                        cannot_write_message("mdl1.tra", "out of memory"));
    }
    return run;
}

}  // namespace veltrano
