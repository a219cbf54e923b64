// Whole files as bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace ensemble {

using Bytes = std::vector<uint8_t>;

}  // namespace ensemble
