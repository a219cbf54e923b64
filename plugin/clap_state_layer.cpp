// The plug-in the CLAP module hands to hosts: the framework's, with a state extension
// of its own around the framework's.
//
// A CLAP host may take a state in pieces (a write that takes fewer bytes than it was
// offered) and hand one back in pieces (a read that fills less than it asked for). The
// framework's wrapper (DPF 1.6) offers the start of its state again after a short write,
// and after a short read it looks past the bytes it got, so such a host saves wrong
// bytes and reopens a project without its melody, locks and tempo while the load says
// it succeeded. This layer gathers the whole state in memory before writing it out,
// piece after piece, and reads the host's stream whole before handing it over in the
// largest pieces the framework asks for, which it reads right.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "plugin/clap_state_layer.hpp"

#include "clap/ext/state.h"

namespace {

// No state of this plug-in comes near this; a stream that goes on past it is broken.
constexpr size_t kLargestState = size_t{256} << 20;

// What the host holds: the framework's plug-in with our functions in front of its own.
// The framework's extensions reach their instance through `plugin_data` alone, which
// stays the framework's, so the host may call them with this plug-in.
struct LayeredPlugin {
    clap_plugin_t outer;  // first: the host's pointer is this struct's
    const clap_plugin_t* inner;
    // The framework's state extension, kept when the host asks for ours (from any thread).
    mutable std::atomic<const clap_plugin_state_t*> innerState{nullptr};
};

const LayeredPlugin& layered(const clap_plugin_t* plugin) { return *reinterpret_cast<const LayeredPlugin*>(plugin); }
const clap_plugin_t* inner(const clap_plugin_t* plugin) { return layered(plugin).inner; }

// A host should ask each instance for its own extension, but one that shares the first
// instance's state functions with the others must not meet an instance that has none yet.
const clap_plugin_state_t* innerStateOf(const clap_plugin_t* plugin) {
    const clap_plugin_state_t* state = layered(plugin).innerState.load();
    if (state != nullptr) return state;
    state = static_cast<const clap_plugin_state_t*>(inner(plugin)->get_extension(inner(plugin), CLAP_EXT_STATE));
    layered(plugin).innerState.store(state);
    return state;
}

bool saveWhole(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    try {
        std::string bytes;
        const clap_ostream_t memory{&bytes, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                                        static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(data), size);
                                        return static_cast<int64_t>(size);
                                    }};
        const clap_plugin_state_t* state = innerStateOf(plugin);
        if (state == nullptr || !state->save(inner(plugin), &memory)) return false;
        for (size_t done = 0; done < bytes.size();) {
            const uint64_t left = bytes.size() - done;
            const int64_t wrote = stream->write(stream, bytes.data() + done, left);
            // Nothing taken would loop for good; more than offered is a broken stream.
            if (wrote <= 0 || static_cast<uint64_t>(wrote) > left) return false;
            done += static_cast<size_t>(wrote);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool loadWhole(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    struct Memory {
        std::string bytes;
        size_t at = 0;
    };
    try {
        const clap_plugin_state_t* state = innerStateOf(plugin);
        if (state == nullptr) return false;
        Memory memory;
        char piece[16384];
        for (;;) {
            const int64_t got = stream->read(stream, piece, sizeof piece);
            if (got < 0 || static_cast<uint64_t>(got) > sizeof piece) return false;
            if (got == 0) break;
            memory.bytes.append(piece, static_cast<size_t>(got));
            if (memory.bytes.size() > kLargestState) return false;
        }
        const clap_istream_t whole{&memory, [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
                                       Memory& m = *static_cast<Memory*>(s->ctx);
                                       const size_t n = static_cast<size_t>(
                                           std::min<uint64_t>(size, m.bytes.size() - m.at));
                                       std::memcpy(data, m.bytes.data() + m.at, n);
                                       m.at += n;
                                       return static_cast<int64_t>(n);
                                   }};
        return state->load(inner(plugin), &whole);
    } catch (...) {
        return false;
    }
}

const clap_plugin_state_t kWholeState = {saveWhole, loadWhole};

const void* getExtension(const clap_plugin_t* plugin, const char* id) {
    const void* extension = inner(plugin)->get_extension(inner(plugin), id);
    if (extension == nullptr || std::strcmp(id, CLAP_EXT_STATE) != 0) return extension;
    layered(plugin).innerState.store(static_cast<const clap_plugin_state_t*>(extension));
    return &kWholeState;
}

void destroy(const clap_plugin_t* plugin) {
    const LayeredPlugin* l = &layered(plugin);
    l->inner->destroy(l->inner);
    delete l;
}

}  // namespace

namespace trevola {

const clap_plugin_t* layerWholeState(const clap_plugin_t* made) {
    if (made == nullptr) return nullptr;
    LayeredPlugin* l = new (std::nothrow) LayeredPlugin{*made, made};
    if (l == nullptr) {
        made->destroy(made);
        return nullptr;
    }
    clap_plugin_t& p = l->outer;
    p.init = [](const clap_plugin_t* self) { return inner(self)->init(inner(self)); };
    p.destroy = destroy;
    p.activate = [](const clap_plugin_t* self, double rate, uint32_t minFrames, uint32_t maxFrames) {
        return inner(self)->activate(inner(self), rate, minFrames, maxFrames);
    };
    p.deactivate = [](const clap_plugin_t* self) { inner(self)->deactivate(inner(self)); };
    p.start_processing = [](const clap_plugin_t* self) { return inner(self)->start_processing(inner(self)); };
    p.stop_processing = [](const clap_plugin_t* self) { inner(self)->stop_processing(inner(self)); };
    p.reset = [](const clap_plugin_t* self) { inner(self)->reset(inner(self)); };
    p.process = [](const clap_plugin_t* self, const clap_process_t* process) {
        return inner(self)->process(inner(self), process);
    };
    p.get_extension = getExtension;
    p.on_main_thread = [](const clap_plugin_t* self) { inner(self)->on_main_thread(inner(self)); };
    return &l->outer;
}

}  // namespace trevola
