#include "plugin/workspace.hpp"

#include <algorithm>

#include "ensemble/drums/hit_edits.hpp"

namespace trevola {

Workspace::Workspace() {
    for (uint32_t i = 0; i < ensemble::kParameterCount; ++i)
        params[i].store(ensemble::kParameters[i].def);
}

Workspace::~Workspace() {
    // The host stops processing before it destroys the plug-in, so nothing can
    // still be reading these sets.
    delete published.exchange(nullptr);
    for (ensemble::ProposalSet* set : retired) delete set;
    retired.clear();
}

ensemble::Settings Workspace::settings() const {
    ensemble::Settings s;
    // One parameter at a time: there is no atomic view across parameters.
    for (uint32_t i = 0; i < ensemble::kParameterCount; ++i) s.values[i] = params[i].load();
    s.locks = locks;
    return s;
}

Snapshot Workspace::takeSnapshot() const {
    Snapshot s;
    s.settings = settings();
    s.phrase = phrase;
    s.drums = drums;
    s.hitEdits = hitEdits;
    s.generation = generation.load();
    return s;
}

void Workspace::publish(ensemble::ProposalSet* set) {
    ++publications;
    if (ensemble::ProposalSet* old = published.exchange(set)) retired.push_back(old);
    purgeRetired();
}

void Workspace::purgeRetired() {
    const ensemble::ProposalSet* hazard = inUse.load();
    auto keep = std::remove_if(retired.begin(), retired.end(), [&](ensemble::ProposalSet* set) {
        if (set == hazard) return false;
        if (spare) {
            delete set;
        } else {
            // Its drums may be gone from everywhere else by now.
            set->drums.audio.reset();
            spare.reset(set);
        }
        return true;
    });
    retired.erase(keep, retired.end());
}

std::unique_ptr<ensemble::ProposalSet> Workspace::buildSet(const ensemble::Phrase& phrase,
                                                           const ensemble::Settings& settings,
                                                           const ensemble::DrumLoop& drums,
                                                           const ensemble::HitEdits& hitEdits) {
    if (!spare) spare = std::make_unique<ensemble::ProposalSet>();
    try {
        if (hitEdits.empty())
            builder.build(phrase, settings, drums, *spare);
        else
            builder.build(phrase, settings, ensemble::withHitEdits(drums, hitEdits), *spare);
    } catch (...) {
        spare->drums.audio.reset();
        throw;
    }
    return std::move(spare);
}

const ensemble::ProposalSet* Workspace::announceInUse() {
    // Re-reading after the announcement closes the window in which the worker could
    // swap the set out and free it between our read and our announcement.
    ensemble::ProposalSet* p = published.load();
    for (;;) {
        inUse.exchange(p);
        ensemble::ProposalSet* again = published.load();
        if (again == p) return p;
        p = again;
    }
}

void Workspace::switchOff(uint32_t index) {
    if (params[index].exchange(0.0f) != 0.0f) pendingHostUpdates.fetch_or(uint64_t{1} << index);
}

void Workspace::stopPlayback() { switchOff(ensemble::kPlay); }

namespace {

// Long enough for a host to load the rest of a large session and start its engine.
constexpr std::chrono::seconds kRestoreWindowLimit{10};

}  // namespace

void Workspace::openRestoreWindow() {
    restoreOpenedAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
    restoreAwaitsBlock.store(true);
}

bool Workspace::inRestoreWindow() const {
    if (!restoreAwaitsBlock.load()) return false;
    const std::chrono::steady_clock::duration opened{restoreOpenedAt.load()};
    return std::chrono::steady_clock::now().time_since_epoch() - opened < kRestoreWindowLimit;
}

}  // namespace trevola
