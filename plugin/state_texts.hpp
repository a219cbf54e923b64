// The texts the editor and the host read: status line, note lanes, drum lane. Each is
// built under the workspace lock so that it shows one consistent moment.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ensemble/records.hpp"
#include "plugin/workspace.hpp"

namespace trevola {

class StateTexts {
public:
    explicit StateTexts(Workspace& workspace) : ws(workspace) {}

    // Any thread but the audio thread; each takes the workspace lock.
    std::string info();
    std::string view();
    std::string drums();

private:
    Workspace& ws;

    // The texts last written and what they were written from; guarded by the
    // workspace lock.
    ensemble::Phrase keptPhrase;
    std::string keptPhraseText;
    uint64_t keptSlotPublication = 0;
    int keptSlot = -1;
    std::string keptSlotText;
    std::weak_ptr<const ensemble::Audio> keptDrumsAudio;
    std::vector<ensemble::Hit> keptDrumsHits;
    ensemble::HitEdits keptDrumsEdits;
    std::string keptDrumsName;
    ensemble::HitSuggestion keptDrumsSuggestion;  // it arrives after the drums it belongs to
    std::array<float, 6> keptDrumsParams{};
    std::string keptDrumsText;
    bool keptDrumsValid = false;
};

}  // namespace trevola
