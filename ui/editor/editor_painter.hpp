// One frame of the editor drawn with NanoVG from the mirror; it changes nothing.
#pragma once

#include "NanoVG.hpp"
#include "ui/editor/editor_layout.hpp"
#include "ui/editor/editor_state.hpp"

namespace trevola::editor {

class EditorPainter {
public:
    EditorPainter(DGL_NAMESPACE::NanoVG& vg, const EditorState& state) : vg(vg), s(state) {}

    // The whole window, design units stretched onto width x height pixels.
    void drawFrame(float width, float height);

    // The table's buttons from `from` on whose rows lie above `limit`; returns the
    // first one left undrawn.
    size_t drawButtons(size_t from, float limit);
    void drawButton(const char* label, bool active, float x, float y, float width);
    void drawKnob(const KnobSpec& knob);
    void drawLane(const ensemble::Phrase& phrase, bool top, float y);
    void drawEmblem();
    // The export box in front of everything, while it is open.
    void drawSaveBox();

private:
    void text(const char* text, float x, float y, float size, int align);
    void drawField(const std::string& value, bool active, float y);
    // Dense lanes: every note as a plain quad of one batch straight through OpenGL.
    void drawNotesDirect(const ensemble::Phrase& phrase, bool top, float y);
    void drawMarksDirect(float y);
    void resumeFrame();
    // Where files dragged over the editor would go, while they hover.
    void drawDropHover();
    void outline(float x, float y, float width, float height, float alpha);

    DGL_NAMESPACE::NanoVG& vg;
    const EditorState& s;
    // Both lanes share their scales and drum marks; computed once per frame.
    double beats = 4.0;
    PitchRange range{48, 84};
    std::vector<DrumMark> marks;
    std::vector<DrumMark> removedMarks;  // hits removed by hand, where they were
    float frameWidth = 0, frameHeight = 0;
};

}  // namespace trevola::editor
