// The brain's UTF-8 text as Qt's.
#pragma once

#include <QString>
#include <string>

namespace veltrano {

inline QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace veltrano
