#include "run_context.h"

#include "system_file.h"

namespace veltrano {

void set_program_folder(RunContext& context, const std::string& folder) {
    context.program_folder = folder;
    const char last = context.program_folder.empty() ? '\0' : context.program_folder.back();
    if (last != '/' && last != platform::kPathSeparator)
        context.program_folder += platform::kPathSeparator;
    context.record_file_path = context.program_folder + "RES_FILE.TXT";
    context.sorted_file_path = context.program_folder + "mdl1.tra";
    context.batch_path = context.program_folder + "mdl.bat";
    context.listing_path = context.program_folder + "##mdl.lst";
}

}  // namespace veltrano
