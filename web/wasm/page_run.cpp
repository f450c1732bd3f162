#include "web/wasm/page_run.h"

#include <cstdint>

#include "converter/byte_source.h"
#include "converter/conversion.h"
#include "converter/line_sink.h"
#include "converter/status.h"
#include "table_order/memory_sort.h"

namespace veltrano {

PageRun run_page_conversion(std::string_view bytes, const std::string& name,
                            const NoteChoice& choice, RollNotes& roll, RunObserver& observer) {
    PageRun run;
    roll.clear();
    MemorySource source(bytes);
    StringSink records;
    observer.run_started();
    run.result = convert(source, static_cast<std::int64_t>(bytes.size()), name, records,
                         "RES_FILE.TXT", observer, {}, &roll, choice);
    observer.run_finished();
    roll.finish();
    run.records = std::move(records.text);
    if (run.result.ok() && !table_order::sort_table_text(run.records, run.table))
        run.result.fail(Status::cannot_write_file,
                        cannot_write_message("mdl1.tra", "out of memory"));
    return run;
}

}  // namespace veltrano
