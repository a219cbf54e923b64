/*
 * Runs a plug-in's editor against an OfflineHost, playing the part of the host around the
 * framework's UI wrapper. Edits made in the editor come back through static callbacks into the
 * OfflineHost, and each idle tick carries values that changed in the host the other way. The shown
 * list sits between the two directions and keeps an edit from being sent back to the editor it
 * came from. A second X connection reads the window's position and pixels.
 */
#include "host/editor_host.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "src/DistrhoUIInternal.hpp"  // the framework's own UI wrapper, as its host formats use it
#include "plugin/TrevolaPlugin.hpp"
#include "host/x11_window.hpp"

namespace trevola {

using DISTRHO::UIExporter;

struct EditorHost::Impl {
    // Held by reference, so the OfflineHost must outlive this object.
    OfflineHost& host;
    Engine engine = Engine::running;
    std::vector<Gesture> gestures;
    std::vector<float> shown;  // parameter values the editor was last told
    void* display = nullptr;  // our own connection, for reading the window back
    std::unique_ptr<UIExporter> exporter;

    explicit Impl(OfflineHost& h) : host(h) {}

    static void editParameter(void* ptr, uint32_t index, bool started) {
        static_cast<Impl*>(ptr)->gestures.push_back({index, started});
    }
    static void setParameter(void* ptr, uint32_t index, float value) {
        Impl* self = static_cast<Impl*>(ptr);
        // Returning before shown is touched leaves host and shown equal, so later idle ticks do
        // not push the old value over the editor's edit.
        if (self->engine == Engine::stopped) return;  // held for a block that never comes
        self->host.setParameter(index, value);
        // The editor already shows what it sent; the host does not echo it back.
        if (index < self->shown.size()) self->shown[index] = self->host.parameter(index);
    }
    // Unlike parameters, state reaches the host even when the engine is stopped.
    static void setState(void* ptr, const char* key, const char* value) {
        static_cast<Impl*>(ptr)->host.setState(key, value);
    }
    static void sendNote(void*, uint8_t, uint8_t, uint8_t) {}
    static void setSize(void*, uint, uint) {}
    static bool fileRequest(void*, const char*) { return false; }

    void showChangedParameters() {
        for (uint32_t i = 0; i < shown.size(); ++i) {
            const float value = host.parameter(i);
            // Compared with what the editor was last told: if shown holds 0.5 and the host now has
            // 0.7, 0.7 is sent once and the next tick skips it.
            if (value == shown[i]) continue;
            shown[i] = value;
            exporter->parameterChanged(i, value);
        }
    }
};

EditorHost::EditorHost(OfflineHost& host, Access access, double scaleFactor, Engine engine) : impl(new Impl(host)) {
    impl->engine = engine;
    impl->display = x11::openDisplay();
    if (impl->display == nullptr) throw std::runtime_error("No X display: run under xvfb-run");
    // The callbacks get the Impl as their pointer, so engine is set before this. The shown list is
    // still empty here, and the bounds check in setParameter covers an edit sent during
    // construction.
    impl->exporter.reset(new UIExporter(impl.get(), 0, host.sampleRate(), Impl::editParameter, Impl::setParameter,
                                        Impl::setState, Impl::sendNote, Impl::setSize, Impl::fileRequest,
                                        nullptr, access == Access::direct ? &host.plugin() : nullptr, scaleFactor));
    // As a host does when it opens the editor: every parameter's current value.
    impl->shown.resize(host.parameterCount());
    for (uint32_t i = 0; i < impl->shown.size(); ++i) {
        impl->shown[i] = host.parameter(i);
        impl->exporter->parameterChanged(i, impl->shown[i]);
    }
    impl->exporter->setWindowTitle("Trevola Ostinaro");
    impl->exporter->setWindowVisible(true);
    pump(5);
}

EditorHost::~EditorHost() {
    // The editor goes first, while the Impl its callbacks point to is still whole.
    impl->exporter.reset();
    x11::closeDisplay(impl->display);
}

void EditorHost::idle() {
    // Sent before the editor's own idle, so that the same tick can act on the new values.
    impl->showChangedParameters();
    impl->exporter->plugin_idle();
}

// With millis at zero or below, the ticks run back to back without sleeping.
void EditorHost::pump(int ticks, int millis) {
    for (int i = 0; i < ticks; ++i) {
        idle();
        x11::sync(impl->display);
        if (millis > 0) std::this_thread::sleep_for(std::chrono::milliseconds(millis));
    }
}

// Leaves shown alone: with host and shown both at 0.5, showing 0.8 lasts through idle ticks until
// the host's own value changes.
void EditorHost::showParameter(uint32_t index, float value) { impl->exporter->parameterChanged(index, value); }

void EditorHost::showState(const char* key, const char* value) { impl->exporter->stateChanged(key, value); }

uint32_t EditorHost::width() const { return impl->exporter->getWidth(); }
uint32_t EditorHost::height() const { return impl->exporter->getHeight(); }
double EditorHost::scaleFactor() const { return impl->exporter->getScaleFactor(); }
uintptr_t EditorHost::nativeWindow() const { return impl->exporter->getNativeWindowHandle(); }

void EditorHost::geometryConstraints(uint32_t& minWidth, uint32_t& minHeight, bool& keepAspectRatio) const {
    uint w = 0, h = 0;
    impl->exporter->getGeometryConstraints(w, h, keepAspectRatio);
    minWidth = w;
    minHeight = h;
}

void EditorHost::screenPosition(int& x, int& y) const { x11::screenPosition(impl->display, nativeWindow(), x, y); }

Picture EditorHost::screenshot() const { return x11::readWindow(impl->display, nativeWindow(), width(), height()); }

const std::vector<Gesture>& EditorHost::gestures() const { return impl->gestures; }

}  // namespace trevola
