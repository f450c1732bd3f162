/*
 * Builds one QIcon from the PNG resources, one file for each size listed.
 */
#include "app/qt/program_icon.h"

namespace veltrano {

QIcon program_icon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/veltrano-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace veltrano
