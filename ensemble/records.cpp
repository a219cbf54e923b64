/*
 * Copies defaults by index, so values and kParameters share one order.
 */
#include "ensemble/records.hpp"

namespace ensemble {

Settings defaultSettings() {
    Settings s;
    for (uint32_t i = 0; i < kParameterCount; ++i) s.values[i] = kParameters[i].def;
    return s;
}

}  // namespace ensemble
