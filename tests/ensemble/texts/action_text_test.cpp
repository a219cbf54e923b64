#include "ensemble/texts/action_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/ensemble/refusal.hpp"

namespace ensemble {
namespace {

using testing::kAccepted;
using testing::refusalOf;

bool operator==(const EditorAction& a, const EditorAction& b) { return a.kind == b.kind && a.id == b.id; }

TEST(ActionText, EachActionIsReadBackAsWritten) {
    const struct {
        EditorAction action;
        const char* text;
    } cases[] = {
        {{EditorAction::none}, ""},
        {{EditorAction::rewind}, "start"},
        {{EditorAction::unlockAll}, "unlock"},
        {{EditorAction::lockAll}, "lockall"},
        {{EditorAction::toggleLock, 0}, "lock:0"},
        {{EditorAction::toggleLock, 65535}, "lock:65535"},
        {{EditorAction::toggleLock, UINT32_MAX}, "lock:4294967295"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textFromAction(c.action), c.text);
        EXPECT_TRUE(actionFromText(textFromAction(c.action)) == c.action) << c.text;
    }
}

// A host or a fuzzer may send any text: what the reader makes of those it does not write.
// A toggle is read only as the writer writes it; anything else is no action, never a
// library's message and never a toggle of the digits it starts with.
TEST(ActionText, OtherTextsAreNoAction) {
    const struct {
        const char* text;
        EditorAction read;
    } cases[] = {
        {"anything else", {}},
        {"Start", {}},
        {"start ", {}},
        {"lockall\n", {}},
        {"unlock:3", {}},
        {"lock", {}},
        {"lock 3", {}},
        {"lock:", {}},
        {"lock:zz", {}},
        {"lock:abc", {}},
        {"lock:1x", {}},
        {"lock:  8xyz", {}},
        {"lock: 8", {}},
        {"lock:8 ", {}},
        {"lock:+9", {}},
        {"lock:-7", {}},
        {"lock:0x10", {}},
        {"lock:99999999999999999999999", {}},
        {"lock:18446744073709551616", {}},
        {"lock:007", {EditorAction::toggleLock, 7}},
        {"lock:4294967303", {EditorAction::toggleLock, 4294967303ULL}},
        {"lock:18446744073709551615", {EditorAction::toggleLock, UINT64_MAX}},
    };
    for (const auto& c : cases) {
        EditorAction read{EditorAction::rewind, 42};
        EXPECT_EQ(refusalOf([&] { read = actionFromText(c.text); }), kAccepted) << c.text;
        EXPECT_TRUE(read == c.read) << c.text << " read as kind " << read.kind << " id " << read.id;
    }
}

}  // namespace
}  // namespace ensemble
