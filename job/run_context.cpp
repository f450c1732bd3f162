#include "run_context.h"

namespace veltrano {

void set_program_folder(RunContext& context, const std::string& folder) {
    context.program_folder = folder;
    if (context.program_folder.empty() || context.program_folder.back() != '/')
        context.program_folder += '/';
    context.record_file_path = context.program_folder + "RES_FILE.TXT";
    context.sorted_file_path = context.program_folder + "mdl1.tra";
    context.batch_path = context.program_folder + "mdl.bat";
    context.listing_path = context.program_folder + "##mdl.lst";
}

}  // namespace veltrano
