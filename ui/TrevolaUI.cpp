#include "ui/TrevolaUI.hpp"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DistrhoPluginUtils.hpp"
#include "plugin/TrevolaPlugin.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/proposals/proposal_set.hpp"
#include "ui/editor/editor_painter.hpp"
#include "ui/desktop/framework_messages.hpp"

#if defined(HAVE_X11) && !defined(DGL_FILE_BROWSER_DISABLED)
// The filter of the framework's own X11 file browser, which its options do not reach
// yet: the browser lists the files it accepts, and a button of its own lists them all.
extern "C" int x_fib_cfg_filter_callback(int (*accept)(const char* name));
#define TREVOLA_BROWSER_FILTER 1
#endif

START_NAMESPACE_DISTRHO

using namespace trevola::editor;

namespace {

// The plug-in object's texts, read directly when the host keeps both in one process.
class PluginTexts final : public MirrorSource {
public:
    explicit PluginTexts(TrevolaPlugin& plugin) : plugin(plugin) {}
    std::string infoText() override { return plugin.infoText(); }
    std::string viewText() override { return plugin.viewText(); }
    std::string drumsText() override { return plugin.drumsText(); }
    bool hitEditsText(std::string& text) override {
        text = plugin.hitEditsText();
        return true;
    }
    bool tempoFromHost() override { return plugin.tempoFromHost(); }

private:
    TrevolaPlugin& plugin;
};

// The plug-in object as the editor's choices reach it when the host passes none on.
class PluginChoices final : public PluginAccess {
public:
    explicit PluginChoices(TrevolaPlugin& plugin) : plugin(plugin) {}
    float value(uint32_t index) override { return plugin.parameterValue(index); }
    uint64_t blocksRun() override { return plugin.blocksRun(); }
    void take(uint32_t index, float value) override { plugin.takeEditorValue(index, value); }

private:
    TrevolaPlugin& plugin;
};

// Whether the host shows the values the plug-in changes itself: a host that takes the
// plug-in's requests does, but the framework's CLAP wrapper accepts them and drops them.
bool hostShowsPluginChanges(const TrevolaPlugin& plugin) {
    return plugin.canRequestParameterValueChanges() && std::strcmp(getPluginFormatName(), "CLAP") != 0;
}

bool endsWithNoCase(const char* name, const char* suffix) {
    const size_t n = std::strlen(name), k = std::strlen(suffix);
    return n >= k && strcasecmp(name + n - k, suffix) == 0;
}
int midiFiles(const char* name) { return endsWithNoCase(name, ".mid") || endsWithNoCase(name, ".midi"); }
int wavFiles(const char* name) { return endsWithNoCase(name, ".wav") || endsWithNoCase(name, ".wave"); }

// The window on a screen of ordinary density: the size it opens at and the smallest it
// may take. Both have the design space's proportions, which the drawing stretches onto it.
constexpr double kOpenWidth = 840;
constexpr double kMinWidth = 720;

uint heightFor(double width) { return static_cast<uint>(std::lround(width * kDesignHeight / kDesignWidth)); }

}  // namespace

TrevolaUI::TrevolaUI() : UI(static_cast<uint>(kOpenWidth), heightFor(kOpenWidth), false) {
    loadSharedResources();
    fitScale(getScaleFactor());
}

// A screen of higher density shows the same editor with more pixels: the scale the
// framework reports (the host's, else the desktop's) multiplies both sizes.
void TrevolaUI::fitScale(double scale) {
    if (!(scale > 0.0)) scale = 1.0;
    setGeometryConstraints(static_cast<uint>(kMinWidth * scale), heightFor(kMinWidth * scale), true, false, false);
    const double width = std::round(kOpenWidth * scale);
    setSize(static_cast<uint>(width), heightFor(width));
}

void TrevolaUI::uiScaleFactorChanged(double scale) { fitScale(scale); }

TrevolaUI::~TrevolaUI() = default;

void TrevolaUI::commitParameter(uint32_t index, float value) { controls.commitParameter(index, value); }

float TrevolaUI::designX(double px) const { return static_cast<float>(px * kDesignWidth / getWidth()); }
float TrevolaUI::designY(double py) const { return static_cast<float>(py * kDesignHeight / getHeight()); }

bool TrevolaUI::onMouse(const MouseEvent& ev) {
    const float x = designX(ev.pos.getX()), y = designY(ev.pos.getY());
    if (ev.press) {
        // A press on the lower lane may become a drag out; unmoved, it means what it did.
        dragAndDrop.press(static_cast<int>(ev.button), x, y);
        return controls.press(static_cast<int>(ev.button), x, y);
    }
    if (dragAndDrop.release()) return true;
    return controls.release();
}

bool TrevolaUI::onMotion(const MotionEvent& ev) {
    const float x = designX(ev.pos.getX()), y = designY(ev.pos.getY());
    if (dragAndDrop.motion(x, y)) return true;
    return controls.motion(x, y);
}

bool TrevolaUI::onScroll(const ScrollEvent& ev) {
    return controls.scroll(designX(ev.pos.getX()), designY(ev.pos.getY()), static_cast<float>(ev.delta.getY()));
}

bool TrevolaUI::onKeyboard(const KeyboardEvent& ev) {
    if (ev.press && ev.key == kKeyEscape && dragAndDrop.escape()) return true;
    if (!ev.press) return state.saveBox.open;
    EditKey key;
    switch (ev.key) {
        case '\r': case '\n': key = EditKey::enter; break;
        case kKeyEscape: key = EditKey::escape; break;
        case kKeyBackspace: key = EditKey::backspace; break;
        case kKeyDelete: key = EditKey::del; break;
        case '\t': key = EditKey::tab; break;
        case kKeyLeft: key = EditKey::left; break;
        case kKeyRight: key = EditKey::right; break;
        case kKeyHome: key = EditKey::home; break;
        case kKeyEnd: key = EditKey::end; break;
        default: return state.saveBox.open;  // its text arrives as character input
    }
    return controls.key(key);
}

bool TrevolaUI::onCharacterInput(const CharacterInputEvent& ev) { return controls.type(ev.character); }

void TrevolaUI::onNanoDisplay() {
    // The framework's connection is known only while its drawing context is current.
    dragAndDrop.attach(frameworkDisplayWhileDrawing(), getWindow().getNativeWindowHandle());
    EditorPainter(*this, state).drawFrame(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
}

void TrevolaUI::parameterChanged(uint32_t hostIndex, float value) {
    if (hostIndex < kHostParameterOffset) return;
    const uint32_t index = hostIndex - kHostParameterOffset;
    if (index >= ensemble::kParameterCount) return;
    state.params[index] = value;
    state.hostParams[index] = value;
    repaint();
}

#if DISTRHO_PLUGIN_WANT_PROGRAMS
void TrevolaUI::programLoaded(uint32_t index) {
    if (index >= kProgramCount) return;
    state.params[ensemble::kMode] = static_cast<float>(index);
    state.pending = true;
    repaint();
}
#endif

void TrevolaUI::stateChanged(const char* key, const char* value) { announced.take(key, value); }

void TrevolaUI::uiIdle() {
    std::string chosen;
    switch (portalSave.poll(chosen)) {
        case PortalSave::Answer::none: break;
        case PortalSave::Answer::chosen: controls.fileSelected(chosen.c_str()); break;
        case PortalSave::Answer::cancelled: controls.fileSelected(nullptr); break;
    }
    bool redraw;
    if (TrevolaPlugin* plugin = static_cast<TrevolaPlugin*>(getPluginInstancePointer())) {
        PluginChoices choices(*plugin);
        delivery.idle(choices, ChoiceDelivery::Clock::now());
        const int32_t taken = std::clamp(static_cast<int32_t>(plugin->parameterValue(ensemble::kVariation)), 0,
                                         ensemble::kSlotCount - 1);
        // The lower lane follows the plug-in's slot with the next texts; the exports'
        // check, at once.
        state.takenSlot = taken;
        PluginTexts texts(*plugin);
        redraw = idleTick(state, &texts);
        if (!hostShowsPluginChanges(*plugin)) relay.relay(state, *this);
    } else {
        redraw = idleTick(state, &announced);
    }
    if (redraw) repaint();
    dragAndDrop.idle();
}

void TrevolaUI::uiFileBrowserSelected(const char* filename) { controls.fileSelected(filename); }

void TrevolaUI::sendGesture(uint32_t index, bool started) { editParameter(kHostParameterOffset + index, started); }
void TrevolaUI::sendParameter(uint32_t index, float value) {
    setParameterValue(kHostParameterOffset + index, value);
    if (TrevolaPlugin* plugin = static_cast<TrevolaPlugin*>(getPluginInstancePointer())) {
        PluginChoices choices(*plugin);
        delivery.sent(index, value, choices, ChoiceDelivery::Clock::now());
    }
}
void TrevolaUI::sendState(const char* key, const char* value) { setState(key, value); }
void TrevolaUI::requestRepaint() { repaint(); }

bool TrevolaUI::openDialog(const char* title, bool saving, const std::string& startFolder,
                           const std::string& proposedName) {
    // The framework saves only through the desktop's portal, and sends every request
    // there while a portal runs, even one without a file chooser that never answers.
    // Without an answer to be had the editor says so, or its own box takes over.
    const DesktopDialogs desktop = desktopDialogs();
    if (desktop == DesktopDialogs::unanswered || (saving && desktop != DesktopDialogs::portal)) return false;
    // The framework's request to save names no file: ours offers the proposal's name.
    if (saving) return portalSave.start(getWindow().getNativeWindowHandle(), title, proposedName, startFolder);
#ifdef TREVOLA_BROWSER_FILTER
    if (desktop == DesktopDialogs::none)
        x_fib_cfg_filter_callback(controls.pendingDialog() == Dialog::loadDrums ? wavFiles : midiFiles);
#endif
    FileBrowserOptions options;
    options.saving = saving;
    options.title = title;
    if (!startFolder.empty()) options.startDir = startFolder.c_str();
    return openFileBrowser(options);
}

std::string TrevolaUI::melodyFile() {
    TrevolaPlugin* plugin = static_cast<TrevolaPlugin*>(getPluginInstancePointer());
    return plugin != nullptr ? plugin->melodyFilePath() : std::string();
}

std::string TrevolaUI::drumsFile() {
    TrevolaPlugin* plugin = static_cast<TrevolaPlugin*>(getPluginInstancePointer());
    return plugin != nullptr ? plugin->drumsFilePath() : std::string();
}

void TrevolaUI::takeKeyboard() { getWindow().focus(); }

ensemble::Bytes TrevolaUI::slotBytes(int32_t slot) {
    if (TrevolaPlugin* plugin = static_cast<TrevolaPlugin*>(getPluginInstancePointer()))
        return plugin->exportBytes(slot);
    // Kept apart from the plug-in object, the editor has only what it shows: the shown
    // phrase at the tempo it shows.
    ensemble::Phrase phrase = state.resultPhrase;
    phrase.tempo = state.param(ensemble::kTempo);
    return ensemble::buildMidi(phrase, ensemble::kExportAll);
}

UI* createUI() { return new TrevolaUI(); }

END_NAMESPACE_DISTRHO
