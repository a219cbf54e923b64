// Pictures written as PNG files.
#pragma once

#include <string>

#include "cli/picture.hpp"

namespace trevola {

// Throws std::runtime_error when the file cannot be written.
void writePng(const Picture& picture, const std::string& path);

}  // namespace trevola
