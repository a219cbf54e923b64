// Pictures written as PNG files.
#pragma once

#include <string>

#include "host/picture.hpp"

namespace trevola {

// Replaces the file at `path` whole, through a temporary file, or leaves it as it was.
// Throws std::runtime_error when the file cannot be written.
void writePng(const Picture& picture, const std::string& path);

}  // namespace trevola
