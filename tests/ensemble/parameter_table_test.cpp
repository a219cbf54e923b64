#include "ensemble/parameter_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ensemble {
namespace {

TEST(ParameterTable, SymbolsFindTheirIndex) {
    for (uint32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(parameterIndexOf(kParameters[i].symbol), i);
    EXPECT_EQ(parameterIndexOf("nope"), kParameterCount);
    EXPECT_EQ(parameterIndexOf(""), kParameterCount);
}

TEST(ParameterTable, ConformClampsThenRoundsIntegers) {
    struct Case {
        ParameterIndex index;
        float in, out;
    } cases[] = {
        {kSeed, 2.5f, 3.0f},     {kSeed, -0.4f, 0.0f},       {kSeed, 2.4999f, 2.0f},
        {kSeed, 1e9f, 9999.0f},  {kTempo, 1000.0f, 240.0f},  {kTempo, 99.5f, 99.5f},
        {kMode, 1.5f, 2.0f},     {kMode, 2.6f, 2.0f},        {kPlay, 0.5f, 1.0f},
        {kPlay, 0.49f, 0.0f},    {kOffset, -4.5f, -4.0f},    {kOffset, -0.25f, -0.25f},
        {kLevel, 3.0f, 0.0f},    {kLength, 10.0f, 25.0f},    {kMaxShift, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conformParameter(c.index, c.in), c.out) << kParameters[c.index].symbol << " " << c.in;
}

}  // namespace
}  // namespace ensemble
