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
TEST(ActionText, OtherTextsAreNoActionOrARefusedToggle) {
    const unsigned long long wrappedMinusSeven = 0ULL - 7;
    const struct {
        const char* text;
        EditorAction read;
        std::string refusal;
    } cases[] = {
        {"anything else", {}, kAccepted},
        {"Start", {}, kAccepted},
        {"start ", {}, kAccepted},
        {"lockall\n", {}, kAccepted},
        {"unlock:3", {}, kAccepted},
        {"lock", {}, kAccepted},
        {"lock 3", {}, kAccepted},
        {"lock:  8xyz", {EditorAction::toggleLock, 8}, kAccepted},
        {"lock:+9", {EditorAction::toggleLock, 9}, kAccepted},
        {"lock:-7", {EditorAction::toggleLock, wrappedMinusSeven}, kAccepted},
        {"lock:4294967303", {EditorAction::toggleLock, 4294967303ULL}, kAccepted},
        {"lock:", {}, "stoull"},
        {"lock:abc", {}, "stoull"},
        {"lock: x7", {}, "stoull"},
        {"lock:99999999999999999999999", {}, "stoull"},
    };
    for (const auto& c : cases) {
        EditorAction read{EditorAction::rewind, 42};
        EXPECT_EQ(refusalOf([&] { read = actionFromText(c.text); }), c.refusal) << c.text;
        if (c.refusal == kAccepted) {
            EXPECT_TRUE(read == c.read) << c.text;
        }
    }
}

}  // namespace
}  // namespace ensemble
