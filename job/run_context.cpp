/*
 * Stores the work folder in the form that RunContext::path needs, which joins folder and file name
 * with nothing between.
 */
#include "job/run_context.h"

#include "platform/system_file.h"

namespace veltrano {

void set_work_folder(RunContext& context, const std::string& folder) {
    context.work_folder = folder;
    // back() is undefined on an empty string, hence the '\0'.
    const char last = context.work_folder.empty() ? '\0' : context.work_folder.back();
    if (last != '/' && last != platform::kPathSeparator)
        context.work_folder += platform::kPathSeparator;
}

}  // namespace veltrano
