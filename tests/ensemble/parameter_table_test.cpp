#include "ensemble/parameter_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ensemble {
namespace {

TEST(ParameterTable, SymbolsFindTheirIndex) {
    for (uint32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(parameterIndexOf(kParameters[i].symbol), i);
    // An unknown symbol gives the count, one past the last index, so callers must compare before
    // indexing the table.
    EXPECT_EQ(parameterIndexOf("nope"), kParameterCount);
    EXPECT_EQ(parameterIndexOf(""), kParameterCount);
}

TEST(ParameterTable, ConformClampsThenRoundsIntegers) {
    // Halves round up, as 2.5 to 3. For kOffset, -4.5 becomes -4 by clamping alone: -0.25 passes
    // unchanged, so that parameter is not rounded.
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

// The tools' help says what each settable parameter does: a parameter added without
// its few words would be listed with nothing after its name.
TEST(ParameterTable, EverySettableParameterSaysWhatItDoes) {
    for (const ParameterInfo& p : kParameters) {
        if (p.output)
            EXPECT_EQ(p.gloss, nullptr) << p.symbol;
        else
            EXPECT_TRUE(p.gloss != nullptr && p.gloss[0] != '\0') << p.symbol;
    }
}

// Every enumerated value has its name and nothing else has names; a value off the range
// shows the nearest name, and a fraction the name of its whole part, as the editor shows it.
TEST(ParameterTable, EnumeratedParametersNameEachValue) {
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const ParameterInfo& p = kParameters[i];
        if (p.valueNames == nullptr) continue;
        EXPECT_TRUE(p.integer && !p.boolean && !p.output) << p.symbol;
        // Names are stored from the minimum up, hence the index v - min.
        for (int v = int(p.min); v <= int(p.max); ++v) EXPECT_NE(p.valueNames[v - int(p.min)], nullptr) << p.symbol;
    }
    // NaN has no nearest value; it must give the lowest name, as -3 does.
    struct Case {
        ParameterIndex index;
        float value;
        const char* name;
    } cases[] = {
        {kMode, 2, "Sincopar"},       {kBars, 0, "AUTO"},          {kBars, 4, "8 COMPASES"},
        {kMaxShift, 0, "1/32"},       {kMaxShift, 1.9f, "1/16"},   {kMaxShift, 7, "1/4"},
        {kSound, -3, "Piano guia"},   {kVariation, 3, "3 / EXPLORAR"},
        {kSound, std::numeric_limits<float>::quiet_NaN(), "Piano guia"},
    };
    for (const Case& c : cases) EXPECT_STREQ(parameterValueName(c.index, c.value), c.name) << c.value;
    // A parameter without names gives null, which callers must check before using the result as
    // text.
    EXPECT_EQ(parameterValueName(kStrength, 50), nullptr);
    EXPECT_EQ(parameterValueName(kGate, 1), nullptr);
}

}  // namespace
}  // namespace ensemble
