#include "job/run_context.h"

#include "platform/system_file.h"

namespace veltrano {

void set_work_folder(RunContext& context, const std::string& folder) {
    context.work_folder = folder;
    const char last = context.work_folder.empty() ? '\0' : context.work_folder.back();
    if (last != '/' && last != platform::kPathSeparator)
        context.work_folder += platform::kPathSeparator;
    context.record_file_path = context.work_folder + "RES_FILE.TXT";
    context.sorted_file_path = context.work_folder + "mdl1.tra";
    context.batch_path = context.work_folder + "mdl.bat";
    context.listing_path = context.work_folder + "##mdl.lst";
}

}  // namespace veltrano
