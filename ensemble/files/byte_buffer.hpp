// Whole files as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "ensemble/large_pages.hpp"

namespace ensemble {

// A whole file of up to some MiB is read or made at once, into fresh memory.
using Bytes = std::vector<uint8_t, LargePageAllocator<uint8_t>>;

}  // namespace ensemble
