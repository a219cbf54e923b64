// The VST3 module's entry, in front of the framework's (built under another name, see
// plugin/CMakeLists.txt), for two things the framework's wrapper gets wrong for us once
// the plug-in has programs:
//
// - It puts its program parameter first, before its MIDI controller ones and ours, so
//   turning programs on would move every parameter id by one, and projects and
//   automation saved by the release without programs find their values by those ids.
//   Hosts here see the framework's ids less one, and the program parameter last.
// - It tells the host that the values changed (restartComponent) from inside the host's
//   own program change. Ardour up to 8.6 chooses a program holding its processing lock
//   and takes that lock again in restartComponent, on the same thread: it freezes.
//   A restart raised inside a program change reaches the host from a thread of ours
//   while the host's thread waits in its call, or, where the host holds its lock
//   meanwhile, once that call has returned and let go of it.
//
// The framework's objects carry their own function tables, so the layer swaps entries
// in them: the host keeps talking to the framework's objects, with their identities,
// reference counts and lifetimes, and only the swapped calls pass through here.
#undef GetPluginFactory

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"

extern "C" const void* trevola_framework_vst3_factory(void);

namespace {

// ---------------------------------------------------------------------------------------
// Parameter ids: the host's are the framework's less one, the program parameter last.

constexpr uint32_t kUnknown = 0;               // no instance has told us its layout yet
constexpr uint32_t kNoRemap = UINT32_MAX;      // the framework has no program parameter first
std::atomic<uint32_t> gProgramHostId{kUnknown};  // the program parameter's id as hosts see it

constexpr v3_param_id kFrameworkProgramId = 0;

v3_param_id toFramework(v3_param_id id) {
    const uint32_t program = gProgramHostId.load(std::memory_order_relaxed);
    if (program == kNoRemap) return id;
    if (program != kUnknown && id == program) return kFrameworkProgramId;
    return id + 1;
}

v3_param_id toHost(v3_param_id id) {
    const uint32_t program = gProgramHostId.load(std::memory_order_relaxed);
    if (program == kNoRemap) return id;
    if (id == kFrameworkProgramId) return program != kUnknown ? program : id;
    return id - 1;
}

bool isProgram(v3_param_id hostId) {
    const uint32_t program = gProgramHostId.load(std::memory_order_relaxed);
    return program != kUnknown && program != kNoRemap && hostId == program;
}

template <typename T>
T* table(void* self) {
    return *static_cast<T**>(self);
}

// The framework's own entries, the same for every instance; kept the first time an
// object of each kind is seen.
struct FrameworkCalls {
    decltype(v3_funknown::query_interface) componentQuery = nullptr;
    decltype(v3_funknown::unref) componentUnref = nullptr;
    decltype(v3_funknown::query_interface) controllerQuery = nullptr;
    decltype(v3_edit_controller::get_parameter_count) count = nullptr;
    decltype(v3_edit_controller::get_parameter_info) info = nullptr;
    decltype(v3_edit_controller::get_parameter_string_for_value) stringForValue = nullptr;
    decltype(v3_edit_controller::get_parameter_value_for_string) valueForString = nullptr;
    decltype(v3_edit_controller::normalised_parameter_to_plain) toPlain = nullptr;
    decltype(v3_edit_controller::plain_parameter_to_normalised) toNormalised = nullptr;
    decltype(v3_edit_controller::get_parameter_normalised) getNormalised = nullptr;
    decltype(v3_edit_controller::set_parameter_normalised) setNormalised = nullptr;
    decltype(v3_edit_controller::set_component_handler) setHandler = nullptr;
    decltype(v3_audio_processor::process) process = nullptr;
    decltype(v3_midi_mapping::get_midi_controller_assignment) midiAssignment = nullptr;
    decltype(v3_plugin_factory::create_instance) createInstance = nullptr;
};
FrameworkCalls framework;

// Learns where the framework put its program parameter, from the first initialised
// controller: hosts may ask for a controller before the plug-in behind it exists.
void learnLayout(void* controller) {
    if (gProgramHostId.load() != kUnknown) return;
    const int32_t count = framework.count(controller);
    if (count < 2) return;
    v3_param_info first;
    if (framework.info(controller, 0, &first) != V3_OK) return;
    gProgramHostId.store((first.flags & V3_PARAM_PROGRAM_CHANGE) ? static_cast<uint32_t>(count - 1) : kNoRemap);
}

// ---------------------------------------------------------------------------------------
// The component handler the framework talks to: the host's, with the ids turned back
// and the restarts of a program change held until the host's call has returned.

// How long a program change waits for its restart to reach a host that takes no lock.
constexpr std::chrono::milliseconds kSynchronousWait{100};

class HandlerRelay {
public:
    explicit HandlerRelay(void* ownerComponent) : owner(ownerComponent) {}
    ~HandlerRelay() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (deliverer.joinable()) deliverer.join();
    }
    HandlerRelay(const HandlerRelay&) = delete;
    HandlerRelay& operator=(const HandlerRelay&) = delete;

    v3_component_handler** asHandler() { return reinterpret_cast<v3_component_handler**>(this); }
    void* ownerComponent() const { return owner; }

    void setHost(v3_component_handler** handler) {
        std::lock_guard<std::mutex> lock(mutex);
        host = handler;
    }

    // Around the framework's program change, on the host's thread.
    void beginProgramChange() { ++programChanges; }
    void endProgramChange() {
        if (--programChanges > 0) return;
        const int32_t flags = held.exchange(0);
        if (flags == 0) return;
        std::unique_lock<std::mutex> lock(mutex);
        toDeliver |= flags;
        const uint64_t mine = ++requested;
        // A thread of its own, started with the first program change: the host's
        // main thread is still inside its program call, and is the one that would
        // wait for the lock this delivery needs.
        if (!deliverer.joinable()) deliverer = std::thread([this] { deliverLoop(); });
        wake.notify_all();
        // Most hosts take no lock around a program change: for them the restart is
        // over before their call returns, as if it came from their own thread, which
        // waits here meanwhile. A host that does (Ardour up to 8.6) gets it once its
        // call has returned and let go of the lock.
        delivered.wait_for(lock, kSynchronousWait, [&] { return done >= mine || stopping; });
    }

private:
    v3_component_handler** hostHandler() {
        std::lock_guard<std::mutex> lock(mutex);
        return host;
    }

    void deliverLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || toDeliver != 0; });
            if (stopping) return;
            const int32_t flags = toDeliver;
            toDeliver = 0;
            v3_component_handler** handler = host;
            // Never held across the host's call: the host may be waiting for this lock
            // (a new handler, the next program change) while it holds the one the
            // restart waits for.
            const uint64_t serving = requested;
            lock.unlock();
            if (handler != nullptr) v3_cpp_obj(handler)->restart_component(handler, flags);
            lock.lock();
            done = serving;
            delivered.notify_all();
        }
    }

    static HandlerRelay* self(void* s) { return static_cast<HandlerRelay*>(s); }

    static v3_result V3_API queryInterface(void* s, const v3_tuid iid, void** obj) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_component_handler_iid)) {
            *obj = s;
            return V3_OK;
        }
        // Anything else the host offers beside the handler is the host's own business.
        if (v3_component_handler** handler = self(s)->hostHandler())
            return (*reinterpret_cast<v3_funknown**>(handler))->query_interface(handler, iid, obj);
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    // Lives as long as the instance it serves, whatever the framework counts.
    static uint32_t V3_API ref(void*) { return 1; }

    static v3_result V3_API beginEdit(void* s, v3_param_id id) {
        v3_component_handler** handler = self(s)->hostHandler();
        return handler ? v3_cpp_obj(handler)->begin_edit(handler, toHost(id)) : V3_NOT_INITIALIZED;
    }
    static v3_result V3_API performEdit(void* s, v3_param_id id, double value) {
        v3_component_handler** handler = self(s)->hostHandler();
        return handler ? v3_cpp_obj(handler)->perform_edit(handler, toHost(id), value) : V3_NOT_INITIALIZED;
    }
    static v3_result V3_API endEdit(void* s, v3_param_id id) {
        v3_component_handler** handler = self(s)->hostHandler();
        return handler ? v3_cpp_obj(handler)->end_edit(handler, toHost(id)) : V3_NOT_INITIALIZED;
    }
    static v3_result V3_API restartComponent(void* s, int32_t flags) {
        HandlerRelay& relay = *self(s);
        if (relay.programChanges.load() > 0) {
            relay.held |= flags;
            return V3_OK;
        }
        v3_component_handler** handler = relay.hostHandler();
        return handler ? v3_cpp_obj(handler)->restart_component(handler, flags) : V3_NOT_INITIALIZED;
    }

    struct Table {
        v3_funknown unknown;
        v3_component_handler handler;
    };
    static const Table* functions() {
        static const Table t{{queryInterface, ref, ref}, {beginEdit, performEdit, endEdit, restartComponent}};
        return &t;
    }

    const Table* vtable = functions();  // first member: what the framework is handed points here
    void* const owner;
    std::atomic<int> programChanges{0};
    std::atomic<int32_t> held{0};
    std::mutex mutex;
    std::condition_variable wake;
    v3_component_handler** host = nullptr;
    std::condition_variable delivered;
    int32_t toDeliver = 0;
    uint64_t requested = 0;  // program changes whose restart was held
    uint64_t done = 0;       // of those, the ones the host has been told of
    bool stopping = false;
    std::thread deliverer;
};

// The relays by the controller they serve, each owned until its component goes.
std::mutex gRelaysMutex;
std::map<void*, std::unique_ptr<HandlerRelay>> gRelays;
std::map<void*, void*> gControllerOwners;  // controller object -> component object

HandlerRelay* relayOf(void* controllerObject) {
    std::lock_guard<std::mutex> lock(gRelaysMutex);
    auto found = gRelays.find(controllerObject);
    return found != gRelays.end() ? found->second.get() : nullptr;
}

// ---------------------------------------------------------------------------------------
// The edit controller: the host's ids in, the framework's out.

v3_result V3_API controllerInfo(void* self, int32_t index, v3_param_info* info) {
    learnLayout(self);
    const v3_result result = framework.info(self, static_cast<int32_t>(toFramework(static_cast<v3_param_id>(index))), info);
    if (result == V3_OK) info->param_id = toHost(info->param_id);
    return result;
}

v3_result V3_API controllerStringForValue(void* self, v3_param_id id, double normalised, v3_str_128 out) {
    return framework.stringForValue(self, toFramework(id), normalised, out);
}

v3_result V3_API controllerValueForString(void* self, v3_param_id id, int16_t* text, double* normalised) {
    return framework.valueForString(self, toFramework(id), text, normalised);
}

double V3_API controllerToPlain(void* self, v3_param_id id, double normalised) {
    return framework.toPlain(self, toFramework(id), normalised);
}

double V3_API controllerToNormalised(void* self, v3_param_id id, double plain) {
    return framework.toNormalised(self, toFramework(id), plain);
}

double V3_API controllerGetNormalised(void* self, v3_param_id id) {
    return framework.getNormalised(self, toFramework(id));
}

v3_result V3_API controllerSetNormalised(void* self, v3_param_id id, double normalised) {
    learnLayout(self);
    HandlerRelay* relay = isProgram(id) ? relayOf(table<void>(self)) : nullptr;
    if (relay == nullptr) return framework.setNormalised(self, toFramework(id), normalised);
    relay->beginProgramChange();
    const v3_result result = framework.setNormalised(self, kFrameworkProgramId, normalised);
    relay->endProgramChange();
    return result;
}

v3_result V3_API controllerSetHandler(void* self, v3_component_handler** handler) {
    void* const object = table<void>(self);
    HandlerRelay* relay = nullptr;
    {
        std::lock_guard<std::mutex> lock(gRelaysMutex);
        auto found = gRelays.find(object);
        if (found == gRelays.end()) {
            auto owner = gControllerOwners.find(object);
            found = gRelays.emplace(object, std::make_unique<HandlerRelay>(
                                                owner != gControllerOwners.end() ? owner->second : nullptr))
                        .first;
        }
        relay = found->second.get();
    }
    relay->setHost(handler);
    return framework.setHandler(self, handler != nullptr ? relay->asHandler() : nullptr);
}

void layerController(void* controller);
void layerProcessor(void* processor);
void layerMidiMapping(void* mapping);

v3_result V3_API controllerQuery(void* self, const v3_tuid iid, void** obj) {
    const v3_result result = framework.controllerQuery(self, iid, obj);
    if (result == V3_OK && *obj != nullptr && v3_tuid_match(iid, v3_midi_mapping_iid)) layerMidiMapping(*obj);
    return result;
}

void layerController(void* controller) {
    auto* c = table<v3_edit_controller_cpp>(controller);
    if (c->ctrl.get_parameter_info == controllerInfo) return;
    if (framework.info == nullptr) {
        framework.controllerQuery = c->query_interface;
        framework.count = c->ctrl.get_parameter_count;
        framework.info = c->ctrl.get_parameter_info;
        framework.stringForValue = c->ctrl.get_parameter_string_for_value;
        framework.valueForString = c->ctrl.get_parameter_value_for_string;
        framework.toPlain = c->ctrl.normalised_parameter_to_plain;
        framework.toNormalised = c->ctrl.plain_parameter_to_normalised;
        framework.getNormalised = c->ctrl.get_parameter_normalised;
        framework.setNormalised = c->ctrl.set_parameter_normalised;
        framework.setHandler = c->ctrl.set_component_handler;
    }
    c->query_interface = controllerQuery;
    c->ctrl.get_parameter_info = controllerInfo;
    c->ctrl.get_parameter_string_for_value = controllerStringForValue;
    c->ctrl.get_parameter_value_for_string = controllerValueForString;
    c->ctrl.normalised_parameter_to_plain = controllerToPlain;
    c->ctrl.plain_parameter_to_normalised = controllerToNormalised;
    c->ctrl.get_parameter_normalised = controllerGetNormalised;
    c->ctrl.set_parameter_normalised = controllerSetNormalised;
    c->ctrl.set_component_handler = controllerSetHandler;
}

// ---------------------------------------------------------------------------------------
// The MIDI mapping names the framework's controller parameters.

v3_result V3_API midiAssignment(void* self, int32_t bus, int16_t channel, int16_t cc, v3_param_id* id) {
    const v3_result result = framework.midiAssignment(self, bus, channel, cc, id);
    if (result == V3_TRUE) *id = toHost(*id);
    return result;
}

void layerMidiMapping(void* mapping) {
    auto* m = table<v3_midi_mapping_cpp>(mapping);
    if (m->map.get_midi_controller_assignment == midiAssignment) return;
    if (framework.midiAssignment == nullptr) framework.midiAssignment = m->map.get_midi_controller_assignment;
    m->map.get_midi_controller_assignment = midiAssignment;
}

// ---------------------------------------------------------------------------------------
// The audio processor: the host's parameter changes of a block, read with the
// framework's ids, and the framework's changes written with the host's. On the audio
// thread: nothing here allocates or locks.

// One host queue seen with the framework's id. The framework reads the queues of a
// block one at a time (asks for one, reads it, asks for the next), so one view serves.
class QueueView {
public:
    v3_param_value_queue** show(v3_param_value_queue** queue) {
        inner = queue;
        return queue != nullptr ? reinterpret_cast<v3_param_value_queue**>(this) : nullptr;
    }

private:
    static v3_param_value_queue** of(void* s) { return static_cast<QueueView*>(s)->inner; }
    static v3_result V3_API queryInterface(void*, const v3_tuid, void** obj) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_param_id V3_API paramId(void* s) { return toFramework(v3_cpp_obj(of(s))->get_param_id(of(s))); }
    static int32_t V3_API pointCount(void* s) { return v3_cpp_obj(of(s))->get_point_count(of(s)); }
    static v3_result V3_API point(void* s, int32_t i, int32_t* offset, double* value) {
        return v3_cpp_obj(of(s))->get_point(of(s), i, offset, value);
    }
    static v3_result V3_API addPoint(void* s, int32_t offset, double value, int32_t* i) {
        return v3_cpp_obj(of(s))->add_point(of(s), offset, value, i);
    }
    struct Table {
        v3_funknown unknown;
        v3_param_value_queue queue;
    };
    static const Table* functions() {
        static const Table t{{queryInterface, ref, ref}, {paramId, pointCount, point, addPoint}};
        return &t;
    }

    const Table* vtable = functions();
    v3_param_value_queue** inner = nullptr;
};

class ChangesView {
public:
    explicit ChangesView(v3_param_changes** changes) : inner(changes) {}
    v3_param_changes** get() { return inner != nullptr ? reinterpret_cast<v3_param_changes**>(this) : nullptr; }

private:
    static ChangesView& self(void* s) { return *static_cast<ChangesView*>(s); }
    static v3_result V3_API queryInterface(void*, const v3_tuid, void** obj) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static int32_t V3_API count(void* s) { return v3_cpp_obj(self(s).inner)->get_param_count(self(s).inner); }
    static v3_param_value_queue** V3_API data(void* s, int32_t i) {
        ChangesView& v = self(s);
        return v.queue.show(v3_cpp_obj(v.inner)->get_param_data(v.inner, i));
    }
    // The framework's own changes go straight into the host's queue, under the host's id.
    static v3_param_value_queue** V3_API add(void* s, v3_param_id* id, int32_t* index) {
        v3_param_id hostId = toHost(*id);
        return v3_cpp_obj(self(s).inner)->add_param_data(self(s).inner, &hostId, index);
    }
    struct Table {
        v3_funknown unknown;
        v3_param_changes changes;
    };
    static const Table* functions() {
        static const Table t{{queryInterface, ref, ref}, {count, data, add}};
        return &t;
    }

    const Table* vtable = functions();
    v3_param_changes** inner;
    QueueView queue;
};

v3_result V3_API processorProcess(void* self, v3_process_data* data) {
    if (data == nullptr) return framework.process(self, data);
    ChangesView input(data->input_params);
    ChangesView output(data->output_params);
    v3_process_data seen = *data;
    seen.input_params = input.get();
    seen.output_params = output.get();
    return framework.process(self, &seen);
}

void layerProcessor(void* processor) {
    auto* p = table<v3_audio_processor_cpp>(processor);
    if (p->proc.process == processorProcess) return;
    if (framework.process == nullptr) framework.process = p->proc.process;
    p->proc.process = processorProcess;
}

// ---------------------------------------------------------------------------------------
// The component: what it hands out is layered, and its relays go with it.

v3_result V3_API componentQuery(void* self, const v3_tuid iid, void** obj) {
    const v3_result result = framework.componentQuery(self, iid, obj);
    if (result != V3_OK || *obj == nullptr) return result;
    if (v3_tuid_match(iid, v3_edit_controller_iid)) {
        {
            std::lock_guard<std::mutex> lock(gRelaysMutex);
            gControllerOwners[table<void>(*obj)] = table<void>(self);
        }
        layerController(*obj);
    } else if (v3_tuid_match(iid, v3_audio_processor_iid)) {
        layerProcessor(*obj);
    } else if (v3_tuid_match(iid, v3_midi_mapping_iid)) {
        layerMidiMapping(*obj);
    }
    return result;
}

uint32_t V3_API componentUnref(void* self) {
    void* const object = table<void>(self);
    const uint32_t left = framework.componentUnref(self);
    if (left != 0) return left;
    // The component and its controller are gone: so are their relays, outside the lock
    // (a relay waits for its delivering thread).
    std::vector<std::unique_ptr<HandlerRelay>> gone;
    {
        std::lock_guard<std::mutex> lock(gRelaysMutex);
        for (auto it = gRelays.begin(); it != gRelays.end();) {
            if (it->second->ownerComponent() == object) {
                gone.push_back(std::move(it->second));
                it = gRelays.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = gControllerOwners.begin(); it != gControllerOwners.end();)
            it = it->second == object ? gControllerOwners.erase(it) : std::next(it);
    }
    return 0;
}

void layerComponent(void* component) {
    auto* c = table<v3_component_cpp>(component);
    if (c->query_interface == componentQuery) return;
    if (framework.componentQuery == nullptr) {
        framework.componentQuery = c->query_interface;
        framework.componentUnref = c->unref;
    }
    c->query_interface = componentQuery;
    c->unref = componentUnref;
}

// ---------------------------------------------------------------------------------------
// The factory: every instance it makes is layered.

v3_result V3_API factoryCreate(void* self, const v3_tuid classId, const v3_tuid iid, void** instance) {
    const v3_result result = framework.createInstance(self, classId, iid, instance);
    if (result != V3_OK || *instance == nullptr) return result;
    if (v3_tuid_match(iid, v3_component_iid) || v3_tuid_match(iid, v3_funknown_iid))
        layerComponent(*instance);
    else if (v3_tuid_match(iid, v3_edit_controller_iid))
        layerController(*instance);
    return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* GetPluginFactory(void) {
    const void* factory = trevola_framework_vst3_factory();
    if (factory == nullptr) return nullptr;
    auto* f = *static_cast<v3_plugin_factory_cpp* const*>(factory);
    if (f->v1.create_instance != factoryCreate) {
        if (framework.createInstance == nullptr) framework.createInstance = f->v1.create_instance;
        f->v1.create_instance = factoryCreate;
    }
    return factory;
}
