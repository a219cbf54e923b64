// What the editor shows: its mirror of the plug-in and the state of the pointer.
// Positions are design units, a fixed 1080 x 780 space stretched onto the window.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ensemble/drums/drum_grid.hpp"
#include "ensemble/parameter_table.hpp"
#include "ensemble/records.hpp"
#include "ui/editor/save_box.hpp"

namespace trevola::editor {

constexpr float kDesignWidth = 1080.0f;
constexpr float kDesignHeight = 780.0f;

// Until the first refresh the editor shows this and the parameter defaults.
extern const char* const kInitialStatusLine;

// Where files dragged over the editor from another application would go if dropped:
// nowhere, the melody, the drum loop, or somewhere not known before the drop (the
// source hands the files over only then).
enum class DropHover { none, melody, drums, unknown };

// What the open file dialog is for.
enum class Dialog { none, importMidi, exportMidi, loadDrums };

struct EditorState {
    std::array<float, ensemble::kParameterCount> params = defaultParams();
    std::string lastViewText;
    std::string lastInfoText;
    std::string statusLine = kInitialStatusLine;
    // The plug-in's status code behind `statusLine` (ensemble::StatusCode).
    int32_t statusCode = ensemble::kStatusEmpty;
    bool rangeArmed = false;
    bool rangeDragging = false;
    float rangeStartX = 0.0f;
    float rangeEndX = 0.0f;
    ensemble::Phrase originalPhrase;
    ensemble::Phrase resultPhrase;
    std::set<uint32_t> lockedIds;
    SaveBox saveBox;             // the editor's own export box
    bool laneDragging = false;   // the shown phrase is being dragged out of the lower lane
    DropHover dropHover = DropHover::none;
    uint32_t idleCount = 0;
    bool pending = true;
    std::vector<ensemble::GridHit> drumHits;
    // Hits the musician removed by hand, drawn dimmed and crossed where they were.
    std::vector<ensemble::GridHit> removedDrumHits;
    // The musician's edits of the hits as the plug-in holds them (the "hitedits" text).
    std::string hitEditsText;
    // The top lane's clicks edit the drum hits (EDITAR GOLPES) instead of locking notes.
    bool editingHits = false;
    // The tempo is the song's: SEGUIR DAW is on and the host reports one.
    bool tempoFromHost = false;
    // The detector and DETECCION the loop itself suggests; shown under the drum file's
    // name while they differ from the current ones, applied by a click there.
    bool hasSuggestion = false;
    int32_t suggestedDetector = 0;
    float suggestedSensitivity = 0.0f;
    double drumLoopBeats = 4.0;
    std::string drumsLabel;
    // The parameters as the host last showed them (its callbacks and the editor's own
    // sends), and as the plug-in's info text last reported them.
    std::array<float, ensemble::kParameterCount> hostParams = defaultParams();
    std::array<float, ensemble::kParameterCount> reportedParams = defaultParams();
    // The slot the plug-in itself holds, which an export writes and the lower lane
    // shows; -1 where the editor cannot see the plug-in object.
    int32_t takenSlot = -1;

    float param(uint32_t index) const { return params[index]; }
    bool on(uint32_t index) const { return ensemble::switchOn(params[index]); }

    static std::array<float, ensemble::kParameterCount> defaultParams();
};

}  // namespace trevola::editor
