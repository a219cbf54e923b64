/*
 * Paints the whole editor from its state, in design units scaled to the window. drawFrame() first
 * works out the beat span, pitch range and drum marks that both lanes share, then paints from back
 * to front: background, header, buttons and knobs, lanes, status, and at last the drop outline and
 * the save box. Crowded lanes leave NanoVG for plain OpenGL halfway through the frame, and
 * resumeFrame() then opens a new one. A NanoVG frame must therefore be open when drawFrame() is
 * called, and one is open when it returns.
 */
#include "ui/editor/editor_painter.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include "OpenGL-include.hpp"

#include "plugin/version.hpp"
#include "ui/editor/editor_controls.hpp"
#include "ui/editor/editor_texts.hpp"
#include "ui/editor/palette.hpp"

namespace trevola::editor {

using namespace ensemble;
using DGL_NAMESPACE::Color;
using DGL_NAMESPACE::NanoVG;

namespace {

constexpr const char* kFontName = "__dpf_dejavusans_ttf__";
// With ALIGN_MIDDLE in each of the three, the y given to text() is the middle of the line, not its
// baseline.
constexpr int kLeft = NanoVG::ALIGN_LEFT | NanoVG::ALIGN_MIDDLE;
constexpr int kCentre = NanoVG::ALIGN_CENTER | NanoVG::ALIGN_MIDDLE;
constexpr int kRight = NanoVG::ALIGN_RIGHT | NanoVG::ALIGN_MIDDLE;
constexpr float kPi = 3.14159265358979323846f;
// Above this many notes a lane's bars are narrower than their rounded corners and
// NanoVG's two draw calls per shape would cost more than the whole frame may take.
constexpr size_t kDirectNoteThreshold = 1024;
// The same for drum marks, each a stroke of its own in NanoVG.
constexpr size_t kDirectMarkThreshold = 256;

// Between two NanoVG frames: design units straight onto the window.
void beginDirect() {
    // The immediate-mode calls that follow need the fixed pipeline, not a shader program left
    // bound.
    glUseProgram(0);
    glDisable(GL_STENCIL_TEST);
    // With y pointing down, the quads' corners run clockwise on screen, which OpenGL by default
    // takes for a back face; culling would drop them.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped so that y grows downwards, as it does in NanoVG.
    glOrtho(0, kDesignWidth, kDesignHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// Undoes beginDirect() in reverse: the modelview matrix is still the current one there, so it is
// popped first. The two must be called in pairs, or the matrix stacks grow or run empty.
void endDirect() {
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

Color colour(Rgb c) { return Color(c.r, c.g, c.b); }

// A simple mark for the header: a stem crossed by a pulse, one polygon per colour.
constexpr float kEmblemStem[14][2] = {
    {0, 0}, {125, 0}, {125, 30}, {118, 36}, {80, 36}, {80, 190}, {74, 204},
    {62, 214}, {50, 204}, {44, 190}, {44, 36}, {7, 36}, {0, 30}, {0, 15},
};
constexpr float kEmblemPulse[14][2] = {
    {-12, 146}, {6, 146}, {16, 112}, {26, 166}, {36, 128}, {42, 146}, {118, 146},
    {118, 156}, {38, 156}, {36, 150}, {26, 192}, {16, 134}, {10, 156}, {-12, 156},
};

}  // namespace

// Size and alignment are set on each call, but the colour is whatever fillColor() was given last,
// so callers set that first.
void EditorPainter::text(const char* str, float x, float y, float size, int align) {
    if (str == nullptr || str[0] == '\0') return;  // NanoVG refuses an empty text with an assertion
    vg.fontSize(size);
    vg.textAlign(align);
    vg.text(x, y, str, nullptr);
}

void EditorPainter::drawFrame(float width, float height) {
    frameWidth = width;
    frameHeight = height;
    // Taken over both phrases, so that a beat or a pitch sits at the same place in either lane.
    // The marks below need this span, so it has to come first.
    beats = laneBeats(s.originalPhrase, s.resultPhrase);
    range = pitchRange(s.originalPhrase, s.resultPhrase);
    marks = drumMarks(s.drumHits, s.drumLoopBeats, beats);
    removedMarks = drumMarks(s.removedDrumHits, s.drumLoopBeats, beats);

    vg.save();
    vg.scale(width / kDesignWidth, height / kDesignHeight);
    vg.fontFace(kFontName);

    vg.beginPath();
    vg.roundedRect(0, 0, kDesignWidth, kDesignHeight, 0);
    vg.fillColor(colour(palette::background));
    vg.fill();

    drawEmblem();
    vg.fillColor(colour(palette::text));
    text("Trevola Ostinaro", 100, 47, 27, kLeft);
    vg.fillColor(colour(palette::muted));
    text("TU MELODIA / EL RITMO DE TUS DRUMS", 101, 73, 10, kLeft);
    // Built once, on the first frame, and kept for the later ones.
    static const std::string versionLabel = std::string(trevola::kVersion) + " BETA";
    text(versionLabel.c_str(), 1040, 49, 11, kRight);
    vg.beginPath();
    vg.moveTo(35, 95);
    vg.lineTo(1045, 95);
    vg.strokeWidth(1);
    vg.strokeColor(colour(palette::separator));
    vg.stroke();

    // The rows above the knobs come first, then the drum file name, the knobs and the
    // row above the lanes; the rows under the lanes last.
    size_t next = drawButtons(0, kKnobY);
    const std::string suggestion = suggestionText(s);
    vg.fillColor(colour(palette::muted));
    // With a suggestion under it, the name moves up to make room.
    text(drumsNameText(s).c_str(), 240, suggestion.empty() ? 162 : 157, 10, kLeft);
    if (!suggestion.empty()) {
        vg.fillColor(colour(palette::drumMark));
        // This position lies inside the area onSuggestion() tests, x 232 to 376 and y 164 to 180;
        // move the two together, or clicks will miss the line.
        text(suggestion.c_str(), 240, 173, 9, kLeft);
    }
    for (const KnobSpec& knob : kKnobs) drawKnob(knob);
    // Goes on where the first call stopped; the last call, below the lanes, takes the rest.
    next = drawButtons(next, kTopLaneY);

    vg.fillColor(colour(palette::muted));
    text(topLaneTitle(s).c_str(), 42, 345, 11, kLeft);
    drawLane(s.originalPhrase, true, kTopLaneY);
    vg.fillColor(colour(palette::muted));
    text(bottomLaneTitle(s).c_str(), 42, 480, 11, kLeft);
    drawLane(s.resultPhrase, false, kBottomLaneY);
    if (s.laneDragging) {  // the phrase is on its way out: the lane says so
        vg.beginPath();
        vg.roundedRect(kLaneLeft + 1, kBottomLaneY + 1, kLaneWidth - 2, kLaneHeight - 2, 7);
        vg.strokeWidth(2);
        vg.strokeColor(colour(palette::accent));
        vg.stroke();
    }

    drawButtons(next, kDesignHeight);

    const StatusView status = statusView(s);
    // A status text too long for the line is cut off at x = 1045 instead of running over the edge
    // of the window.
    vg.scissor(35, 707, 1010, 25);
    vg.fillColor(colour(status.pending ? palette::lock : palette::muted));
    text(status.text.c_str(), 35, 719, 11, kLeft);
    vg.resetScissor();

    vg.fillColor(colour(palette::muted));
    text(kHelpLine, 35, 752, 10, kLeft);
    if (s.dropHover != DropHover::none) drawDropHover();
    // Last, because the box dims and covers what has been painted before it, the drop outline
    // included.
    if (s.saveBox.open) drawSaveBox();
    vg.restore();
}

// Draws entries from `from` on until one lies at or below `limit`, and returns that entry's index
// for the next call. This needs kButtons sorted by y: an entry out of order would end the run
// early and be drawn at a later layer.
size_t EditorPainter::drawButtons(size_t from, float limit) {
    for (; from < kButtonCount && kButtons[from].y < limit; ++from) {
        const ButtonSpec& b = kButtons[from];
        // A segmented button has several faces, each with its own label and lit state.
        for (int32_t i = 0; i < b.faceCount(); ++i) {
            const ButtonFace face = b.face(s, i);
            drawButton(face.label.c_str(), face.active, b.faceX(i), b.y, b.width);
        }
    }
    return from;
}

void EditorPainter::drawButton(const char* label, bool active, float x, float y, float width) {
    vg.beginPath();
    vg.roundedRect(x, y, width, kButtonHeight, 7);
    vg.fillColor(colour(active ? palette::faceActive : palette::faceInactive));
    vg.fill();
    vg.fillColor(colour(active ? palette::accent : palette::text));
    text(label, x + width / 2, y + kButtonHeight / 2, 11, kCentre);
}

void EditorPainter::drawKnob(const KnobSpec& knob) {
    const uint32_t p = static_cast<uint32_t>(knob.param);
    const ParameterInfo& info = kParameters[p];
    // The share of the parameter's range, from 0 to 1; the table must give each knob a max
    // different from its min.
    const float f = (s.params[p] - info.min) / (info.max - info.min);
    const float start = 3 * kPi / 4;

    vg.beginPath();
    // The track covers 270 degrees clockwise, from lower left to lower right, with the gap at the
    // bottom. A value halfway through the range ends at 135 + 135 = 270 degrees, straight up.
    vg.arc(knob.x, kKnobY, 38, start, 9 * kPi / 4, NanoVG::CW);
    vg.strokeWidth(5);
    vg.strokeColor(colour(palette::knobTrack));
    vg.stroke();
    // At the minimum just the bare track shows.
    if (f > 0) {
        vg.beginPath();
        vg.arc(knob.x, kKnobY, 38, start, start + f * 3 * kPi / 2, NanoVG::CW);
        vg.strokeWidth(5);
        vg.strokeColor(colour(palette::accent));
        vg.stroke();
    }
    vg.fillColor(colour(palette::text));
    text(knobValueText(p, s.params[p]).c_str(), knob.x, kKnobY, 19, kCentre);
    vg.fillColor(colour(palette::muted));
    text(knob.label, knob.x, 275, 10, kCentre);
}

// Painted in layers: background, grid, drum marks, removed marks, notes, and on top the range
// being dragged or the position line. Either direct path flushes NanoVG before it draws, which
// keeps that order.
void EditorPainter::drawLane(const Phrase& phrase, bool top, float y) {
    vg.beginPath();
    vg.roundedRect(kLaneLeft, y, kLaneWidth, kLaneHeight, 7);
    vg.fillColor(colour(palette::lane));
    vg.fill();

    vg.beginPath();
    // Seventeen lines, 62.25 units apart, divide the lane into sixteenths whatever its length: one
    // beat each in a 16-beat lane, a quarter beat in a 4-beat one.
    for (int k = 0; k <= 16; ++k) {
        const float x = kLaneLeft + kLaneWidth * static_cast<float>(k) / 16.0f;
        vg.moveTo(x, y);
        vg.lineTo(x, y + kLaneHeight);
    }
    vg.strokeWidth(1);
    vg.strokeColor(colour(palette::grid));
    vg.stroke();

    if (marks.size() > kDirectMarkThreshold) {
        drawMarksDirect(y);
    } else if (!marks.empty()) {
        // A NanoVG path has one stroke width, so weak and strong marks need a path each. The
        // strong ones come second and lie over the weak ones.
        for (const bool strong : {false, true}) {
            vg.beginPath();
            for (const DrumMark& m : marks) {
                if ((m.strength >= kStrongMark) != strong) continue;
                const float x = beatX(m.beat, beats);
                vg.moveTo(x, y);
                vg.lineTo(x, y + drumMarkLength(m.strength));
            }
            vg.strokeWidth(strong ? 2.5f : 1.0f);
            vg.strokeColor(colour(palette::drumMark));
            vg.stroke();
        }
    }

    if (!removedMarks.empty()) {
        // Dimmed, short and crossed: the hit is gone from the proposals, and a click
        // on its place brings it back.
        vg.beginPath();
        // These share one path and one stroke however many they are, so they have no direct
        // variant.
        for (const DrumMark& m : removedMarks) {
            const float x = beatX(m.beat, beats);
            vg.moveTo(x, y);
            vg.lineTo(x, y + drumMarkLength(m.strength));
            vg.moveTo(x - 3, y + 1);
            vg.lineTo(x + 3, y + 7);
            vg.moveTo(x + 3, y + 1);
            vg.lineTo(x - 3, y + 7);
        }
        vg.strokeWidth(1);
        vg.strokeColor(Color(palette::drumMark.r, palette::drumMark.g, palette::drumMark.b, 90 / 255.0f));
        vg.stroke();
    }

    // Notes of one colour in a row go into one path: the same picture, far fewer
    // draw calls, and a note drawn later still covers an earlier one of another colour.
    const auto noteColour = [&](const Note& n) {
        if (top) return s.lockedIds.count(n.id) != 0 ? palette::lock : palette::noteUnlocked;
        return n.marked != 0 ? palette::noteMarked : palette::accent;
    };
    if (phrase.notes.size() > kDirectNoteThreshold) {
        drawNotesDirect(phrase, top, y);
    }
    // Starting at the end skips the loop below when the notes have already been drawn directly.
    size_t i = phrase.notes.size() > kDirectNoteThreshold ? phrase.notes.size() : 0;
    while (i < phrase.notes.size()) {
        const Rgb c = noteColour(phrase.notes[i]);
        vg.beginPath();
        // A run ends where the colour changes: two locked notes, one unlocked and one locked make
        // three paths.
        for (; i < phrase.notes.size() && noteColour(phrase.notes[i]) == c; ++i) {
            const Box b = noteBox(phrase.notes[i], beats, range, y);
            vg.roundedRect(b.x, b.y, b.width, b.height, 2);
        }
        vg.fillColor(colour(c));
        vg.fill();
    }

    if (top && s.rangeDragging) {
        vg.beginPath();
        // The drag may go leftwards, so the smaller x is the left edge; the minimum width of 1
        // shows the band before the pointer has moved.
        vg.roundedRect(std::min(s.rangeStartX, s.rangeEndX), y,
                       std::max(std::fabs(s.rangeEndX - s.rangeStartX), 1.0f), kLaneHeight, 0);
        // The alpha is a fraction: a bare 90 would clamp to opaque and hide the notes being chosen.
        vg.fillColor(Color(palette::rangeBand.r, palette::rangeBand.g, palette::rangeBand.b, 90 / 255.0f));
        vg.fill();
    }
    if (!top) {
        // The parameter is taken as a percentage of the lane: 50 gives 42 + 498 = 540.
        const float x = kLaneLeft + s.params[kPosition] * kLaneWidth * 0.01f;
        vg.beginPath();
        vg.moveTo(x, y);
        vg.lineTo(x, y + kLaneHeight);
        vg.strokeWidth(1);
        vg.strokeColor(colour(palette::text));
        vg.stroke();
    }
}

// Plain rectangles in a single batch, in the phrase's order, so that later notes cover earlier
// ones just as in the NanoVG path.
void EditorPainter::drawNotesDirect(const Phrase& phrase, bool top, float y) {
    // What NanoVG holds so far is drawn first, so that the notes come over it.
    vg.endFrame();
    beginDirect();
    glBegin(GL_QUADS);
    for (const Note& n : phrase.notes) {
        Rgb c;
        // The same rule as noteColour in drawLane(); change both together, or a phrase would
        // switch colours on passing 1024 notes.
        if (top)
            c = s.lockedIds.count(n.id) != 0 ? palette::lock : palette::noteUnlocked;
        else
            c = n.marked != 0 ? palette::noteMarked : palette::accent;
        glColor3ub(c.r, c.g, c.b);
        const Box b = noteBox(n, beats, range, y);
        glVertex2f(b.x, b.y);
        glVertex2f(b.x + b.width, b.y);
        glVertex2f(b.x + b.width, b.y + b.height);
        glVertex2f(b.x, b.y + b.height);
    }
    glEnd();
    endDirect();
    // drawLane() goes on with NanoVG calls after this, and they need an open frame.
    resumeFrame();
}

void EditorPainter::drawMarksDirect(float y) {
    vg.endFrame();
    beginDirect();
    glColor3ub(palette::drumMark.r, palette::drumMark.g, palette::drumMark.b);
    for (const bool strong : {false, true}) {
        // The width cannot change between glBegin and glEnd, hence a batch per strength. It counts
        // window pixels here, whereas NanoVG's stroke widths grow with the scaled design.
        glLineWidth(strong ? 2.5f : 1.0f);
        glBegin(GL_LINES);
        for (const DrumMark& m : marks) {
            if ((m.strength >= kStrongMark) != strong) continue;
            const float x = beatX(m.beat, beats);
            glVertex2f(x, y);
            glVertex2f(x, y + drumMarkLength(m.strength));
        }
        glEnd();
    }
    endDirect();
    resumeFrame();
}

void EditorPainter::resumeFrame() {
    // The rest of the frame goes on in a new NanoVG frame with the same transform.
    vg.beginFrame(static_cast<uint>(frameWidth), static_cast<uint>(frameHeight));
    // A new frame resets NanoVG's state, and only the scale and the font are put back here.
    // Colours, stroke widths and text settings must be set again before the next shape or text.
    vg.scale(frameWidth / kDesignWidth, frameHeight / kDesignHeight);
    vg.fontFace(kFontName);
}

void EditorPainter::outline(float x, float y, float width, float height, float alpha) {
    vg.beginPath();
    vg.roundedRect(x, y, width, height, 7);
    vg.strokeWidth(2);
    vg.strokeColor(Color(palette::accent.r, palette::accent.g, palette::accent.b, alpha));
    vg.stroke();
}

void EditorPainter::drawDropHover() {
    const auto around = [&](const char* name) {
        // Buttons are matched by their table name; if none has it, nothing is outlined. The frame
        // stands 3 units off the face on each side, hence the 6 added to width and height.
        for (const ButtonSpec& b : kButtons)
            if (std::strcmp(b.name, name) == 0) outline(b.x - 3, b.y - 3, b.width + 6, kButtonHeight + 6, 1.0f);
    };
    switch (s.dropHover) {
        case DropHover::melody:
            around("importMidi");
            outline(kLaneLeft + 1, kTopLaneY + 1, kLaneWidth - 2, kLaneHeight - 2, 1.0f);
            break;
        case DropHover::drums:
            around("loadDrums");
            break;
        case DropHover::unknown:  // lightly: it may still be refused once dropped
            outline(4, 4, kDesignWidth - 8, kDesignHeight - 8, 0.4f);
            break;
        case DropHover::none:
            break;
    }
}

void EditorPainter::drawSaveBox() {
    using namespace saveBoxLayout;
    const SaveBox& box = s.saveBox;
    vg.beginPath();
    vg.rect(0, 0, kDesignWidth, kDesignHeight);
    // At 0.8 the editor stays faintly visible behind the box.
    vg.fillColor(Color(palette::background.r, palette::background.g, palette::background.b, 0.8f));
    vg.fill();

    vg.beginPath();
    vg.roundedRect(kBoxLeft, kBoxTop, kBoxWidth, kBoxHeight, 10);
    vg.fillColor(colour(palette::faceInactive));
    vg.fill();
    vg.strokeWidth(1);
    vg.strokeColor(colour(palette::accent));
    vg.stroke();

    vg.fillColor(colour(palette::text));
    text(dialogSpec(Dialog::exportMidi).title, kFieldX, kBoxTop + 30, 15, kLeft);
    vg.fillColor(colour(palette::muted));
    text("CARPETA", kFieldX, kFolderY - 10, 10, kLeft);
    text("NOMBRE DEL ARCHIVO", kFieldX, kNameY - 10, 10, kLeft);
    drawField(box.folder, box.field == SaveField::folder, kFolderY);
    drawField(box.name, box.field == SaveField::name, kNameY);

    // Either a file waiting to be replaced or a message turns the line below the fields to the
    // warning colour.
    const bool attention = !box.replacing.empty() || !box.message.empty();
    vg.fillColor(colour(attention ? palette::drumMark : palette::muted));
    text(messageLine(box).c_str(), kFieldX, kNameY + kFieldHeight + 23, 11, kLeft);

    drawButton(confirmLabel(box), true, kConfirmX, kButtonY, kButtonWidth);
    drawButton(cancelLabel(box), false, kCancelX, kButtonY, kButtonWidth);
}

// The cursor in the save box is a byte offset into the active field's text and must not lie past
// its end. The inactive field is measured to its end, so a long value there shows its last part.
void EditorPainter::drawField(const std::string& value, bool active, float y) {
    using namespace saveBoxLayout;
    constexpr float kPad = 8;
    vg.beginPath();
    vg.roundedRect(kFieldX, y, kFieldWidth, kFieldHeight, 5);
    vg.fillColor(colour(palette::lane));
    vg.fill();
    vg.strokeWidth(active ? 1.5f : 1.0f);
    vg.strokeColor(colour(active ? palette::accent : palette::separator));
    vg.stroke();

    // A long path scrolls so that the cursor stays in sight.
    vg.fontSize(12);
    // Size and alignment have to be set before textBounds(), which measures with the current ones;
    // the same settings then draw the text.
    vg.textAlign(kLeft);
    DGL_NAMESPACE::Rectangle<float> bounds;
    const size_t cursor = active ? s.saveBox.cursor : value.size();
    // An empty field has nothing to measure or draw, and NanoVG asserts on an empty text.
    const float before = cursor == 0 ? 0.0f : vg.textBounds(0, 0, value.c_str(), value.c_str() + cursor, bounds);
    // Text reaching 50 units past the room between the paddings moves left by 50, which puts the
    // cursor exactly on the right padding. Shorter text does not move.
    const float shift = std::max(0.0f, before - (kFieldWidth - 2 * kPad));
    vg.save();
    // Clips the shifted text to the field; the save and restore around it keep the clip from
    // reaching later drawing.
    vg.intersectScissor(kFieldX + 2, y, kFieldWidth - 4, kFieldHeight);
    vg.fillColor(colour(palette::text));
    if (!value.empty()) vg.text(kFieldX + kPad - shift, y + kFieldHeight / 2, value.c_str(), nullptr);
    if (active) {
        const float x = kFieldX + kPad - shift + before;
        vg.beginPath();
        vg.moveTo(x, y + 7);
        vg.lineTo(x, y + kFieldHeight - 7);
        vg.strokeWidth(1.5f);
        vg.strokeColor(colour(palette::accent));
        vg.stroke();
    }
    vg.restore();
}

void EditorPainter::drawEmblem() {
    vg.save();
    // Translation before scaling, so the offset counts in design units: the stem's tip (62, 214)
    // lands at about (64.4, 86.9).
    vg.translate(47, 27);
    vg.scale(0.28f, 0.28f);
    const auto polygon = [&](const float (&points)[14][2], Rgb c) {
        vg.beginPath();
        vg.moveTo(points[0][0], points[0][1]);
        for (int i = 1; i < 14; ++i) vg.lineTo(points[i][0], points[i][1]);
        vg.closePath();
        vg.fillColor(colour(c));
        vg.fill();
    };
    polygon(kEmblemStem, palette::text);
    polygon(kEmblemPulse, palette::accent);
    vg.restore();
}

}  // namespace trevola::editor
