// The program's own icon, in every size the desktop files give, for the title bars of
// the main window and the viewer.
#pragma once

#include <QIcon>

namespace veltrano {

QIcon program_icon();

}  // namespace veltrano
