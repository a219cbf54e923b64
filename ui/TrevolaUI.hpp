// The plug-in's editor window: a mirror of the plug-in, drawn with NanoVG and
// worked with the pointer. The logic that needs no window lives beside it.
#pragma once

#include "DistrhoUI.hpp"
#include <memory>

#include "ui/link/announced_texts.hpp"
#include "ui/link/choice_delivery.hpp"
#include "ui/editor/drag_and_drop.hpp"
#include "ui/editor/editor_controls.hpp"
#include "ui/link/editor_mirror.hpp"
#include "ui/editor/editor_state.hpp"
#include "ui/desktop/desktop_portal.hpp"
#include "ui/link/host_relay.hpp"

START_NAMESPACE_DISTRHO

class TrevolaUI : public UI, private trevola::editor::EditorOutput, private trevola::editor::DragHost {
public:
    TrevolaUI();
    ~TrevolaUI() override;

    // The one way the editor changes a parameter in a single step.
    void commitParameter(uint32_t index, float value);

    // What the window shows; tests and tools look at it.
    const trevola::editor::EditorState& mirror() const { return state; }

protected:
    bool onMouse(const MouseEvent& ev) override;
    bool onMotion(const MotionEvent& ev) override;
    bool onScroll(const ScrollEvent& ev) override;
    bool onKeyboard(const KeyboardEvent& ev) override;
    bool onCharacterInput(const CharacterInputEvent& ev) override;
    void onNanoDisplay() override;
    void parameterChanged(uint32_t hostIndex, float value) override;
#if DISTRHO_PLUGIN_WANT_PROGRAMS
    void programLoaded(uint32_t index) override;
#endif
    // The texts as the host hands them on, for when the plug-in object is out of reach.
    void stateChanged(const char* key, const char* value) override;
    void uiIdle() override;
    void uiFileBrowserSelected(const char* filename) override;
    void uiScaleFactorChanged(double scaleFactor) override;

private:
    void sendGesture(uint32_t index, bool started) override;
    void sendParameter(uint32_t index, float value) override;
    void sendState(const char* key, const char* value) override;
    bool openDialog(const char* title, bool saving, const std::string& startFolder,
                    const std::string& proposedName) override;
    void requestRepaint() override;
    std::string melodyFile() override;
    std::string drumsFile() override;
    void takeKeyboard() override;
    ensemble::Bytes slotBytes(int32_t slot) override;

    void fitScale(double scale);
    float designX(double px) const;
    float designY(double py) const;

    trevola::editor::EditorState state;
    trevola::editor::EditorControls controls{state, *this};
    trevola::editor::HostRelay relay;
    trevola::editor::ChoiceDelivery delivery;
    trevola::editor::AnnouncedTexts announced;
    trevola::editor::PortalSave portalSave;
    trevola::editor::DragAndDrop dragAndDrop{state, *this};

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TrevolaUI)
};

END_NAMESPACE_DISTRHO
