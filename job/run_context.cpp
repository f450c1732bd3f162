#include "run_context.h"

namespace veltrano {

void set_work_folder(RunContext& context, const std::string& folder) {
    context.work_folder = folder;
    if (context.work_folder.empty() || context.work_folder.back() != '/')
        context.work_folder += '/';
    context.record_file_path = context.work_folder + "RES_FILE.TXT";
    context.sorted_file_path = context.work_folder + "mdl1.tra";
    context.batch_path = context.work_folder + "mdl.bat";
    context.listing_path = context.work_folder + "##mdl.lst";
}

}  // namespace veltrano
