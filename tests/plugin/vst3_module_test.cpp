// Loads the built VST3 bundle the way a host does, so that a broken export,
// a wrong category or a changed bus layout fails the suite.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "ensemble/parameter_table.hpp"
#include "plugin/version.hpp"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"

namespace {

// The built module, or the one TREVOLA_VST3_MODULE names (the package test's installed copy).
const char* const kModulePath = [] {
    // An unset variable and an empty one both fall back to the build folder. The lambda runs once,
    // when the test program initialises its globals.
    const char* path = std::getenv("TREVOLA_VST3_MODULE");
    return path != nullptr && *path != '\0'
               ? path
               : TREVOLA_BINARY_DIR "/bin/TrevolaOstinaro.vst3/Contents/x86_64-linux/TrevolaOstinaro.so";
}();

// Expects a closing zero and keeps the low byte of each unit, which is right for ASCII only; a
// title with an accent would come out changed.
std::string utf16ToAscii(const int16_t* s) {
    std::string out;
    for (; *s != 0; ++s) out += static_cast<char>(*s);
    return out;
}

// A host's memory stream for a component's state.
class MemoryStream {
public:
    explicit MemoryStream(std::string bytes = {}) : data(std::move(bytes)) {}
    // The host expects a pointer to a pointer to a function table, and the object's own address
    // serves as one because the table pointer is its first member. A virtual function or a member
    // placed before it would break this. The stream must stay alive and in place while the
    // component uses it.
    v3_bstream** stream() { return reinterpret_cast<v3_bstream**>(this); }
    const std::string& bytes() const { return data; }

private:
    // Undoes the cast of stream(): the pointer each callback receives is the object itself.
    static MemoryStream* self(void* s) { return static_cast<MemoryStream*>(s); }
    static v3_result V3_API queryInterface(void*, const v3_tuid, void** obj) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    // Stands in the table for both ref and unref. The stream belongs to the test's stack, so
    // dropping a reference must not delete it.
    static uint32_t V3_API ref(void*) { return 1; }
    // Gives what is left when less than wanted remains: 100 asked with 30 left copies 30. At the
    // end it reports 0 bytes with V3_OK, which is how the reader learns that the state is over.
    static v3_result V3_API read(void* s, void* buffer, int32_t want, int32_t* got) {
        MemoryStream& m = *self(s);
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(want), m.data.size() - m.pos));
        std::memcpy(buffer, m.data.data() + m.pos, static_cast<size_t>(n));
        m.pos += static_cast<size_t>(n);
        if (got) *got = n;
        return V3_OK;
    }
    // Appends at the end whatever the read position is, and leaves that position alone.
    static v3_result V3_API write(void* s, void* buffer, int32_t n, int32_t* written) {
        self(s)->data.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
        if (written) *written = n;
        return V3_OK;
    }
    static v3_result V3_API seek(void*, int64_t, int32_t, int64_t*) { return V3_NOT_IMPLEMENTED; }
    static v3_result V3_API tell(void* s, int64_t* pos) {
        *pos = static_cast<int64_t>(self(s)->pos);
        return V3_OK;
    }
    // The host calls by position, so the order is fixed: the three base functions first, then
    // those of the stream.
    struct Table {
        v3_funknown unknown;
        v3_bstream bstream;
    };
    static const Table* table() {
        // One constant table serves all streams; what differs between them is in the object passed
        // as the first argument.
        static const Table t{{queryInterface, ref, ref}, {read, write, seek, tell}};
        return &t;
    }

    const Table* vtable = table();  // first member: what the host hands over points here
    std::string data;
    size_t pos = 0;
};

class Vst3Module : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the module's symbols here, so a missing function fails the load and
        // not a later call. RTLD_LOCAL keeps its symbols out of the test program's lookups.
        handle = dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        ASSERT_NE(entry, nullptr);
        // The module has to be entered, with its own library handle, before its factory is asked
        // for.
        ASSERT_TRUE(entry(handle));
        auto getFactory = reinterpret_cast<v3_plugin_factory_cpp** (*)()>(dlsym(handle, "GetPluginFactory"));
        ASSERT_NE(getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE(factory, nullptr);
    }

    void TearDown() override {
        // TearDown also runs after a failed SetUp; without a loaded module there is nothing to
        // leave or close.
        if (!handle) return;
        // ModuleExit is code of the module, so it runs before dlclose unmaps it. The factory
        // pointer is of no use after this.
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"))) exit();
        dlclose(handle);
    }

    // A new, initialised instance: its component and its edit controller.
    void instantiate(v3_component**& component, v3_edit_controller**& controller) {
        // A failed ASSERT in here returns from this helper only, not from the test. Callers start
        // with null pointers and check the controller before going on.
        v3_plugin_factory_cpp* f = *factory;
        v3_class_info_2 info;
        ASSERT_EQ(f->v2.get_class_info_2(factory, 0, &info), V3_OK);
        ASSERT_EQ(f->v1.create_instance(factory, info.class_id, v3_component_iid, reinterpret_cast<void**>(&component)),
                  V3_OK);
        // Initialised without a host context. This comes before the controller is asked for and
        // needs the matching terminate in release.
        ASSERT_EQ(v3_cpp_obj_initialize(component, nullptr), V3_OK);
        // The controller is another interface of the component, not a second instance. The query
        // adds a reference that the caller has to give back.
        ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller), V3_OK);
    }

    // Drops the controller's reference first, terminates the component while it is still held, and
    // then gives up its last reference. All of it has to happen before TearDown unloads the code
    // these calls run.
    void release(v3_component** component, v3_edit_controller** controller) {
        v3_cpp_obj_unref(controller);
        EXPECT_EQ(v3_cpp_obj_terminate(component), V3_OK);
        v3_cpp_obj_unref(component);
    }

    void* handle = nullptr;
    v3_plugin_factory_cpp** factory = nullptr;
};

TEST_F(Vst3Module, HostSeesAnInstrumentWithItsBusesAndParameters) {
    v3_plugin_factory_cpp* f = *factory;
    ASSERT_EQ(f->v1.num_classes(factory), 1);

    v3_class_info_2 info;
    ASSERT_EQ(f->v2.get_class_info_2(factory, 0, &info), V3_OK);
    EXPECT_STREQ(info.name, "Trevola Ostinaro");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.sub_categories, "Instrument|Synth");
    EXPECT_STREQ(info.vendor, "Trevola");
    EXPECT_STREQ(info.version, trevola::kVersion);

    v3_component** component = nullptr;
    ASSERT_EQ(f->v1.create_instance(factory, info.class_id, v3_component_iid, reinterpret_cast<void**>(&component)),
              V3_OK);
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(v3_cpp_obj_initialize(component, nullptr), V3_OK);

    auto* c = v3_cpp_obj(component);
    EXPECT_EQ(c->get_bus_count(component, V3_AUDIO, V3_INPUT), 0);
    ASSERT_EQ(c->get_bus_count(component, V3_AUDIO, V3_OUTPUT), 1);
    v3_bus_info bus;
    ASSERT_EQ(c->get_bus_info(component, V3_AUDIO, V3_OUTPUT, 0, &bus), V3_OK);
    EXPECT_EQ(bus.channel_count, 2);
    EXPECT_EQ(c->get_bus_count(component, V3_EVENT, V3_INPUT), 1);
    EXPECT_EQ(c->get_bus_count(component, V3_EVENT, V3_OUTPUT), 0);

    v3_edit_controller** controller = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller), V3_OK);
    ASSERT_NE(controller, nullptr);
    auto* ec = v3_cpp_obj(controller);

    // The wrapper puts hidden MIDI controller parameters before ours; this build adds
    // no program parameter (the host would deadlock loading it) and a placeholder that
    // no host automates, so that "Modo" is not the parameter the wrapper mistakes.
    int hidden = 0, programParameters = 0, ours = 0, outputs = 0;
    std::string placeholder, firstTitle;
    const int32_t count = ec->get_parameter_count(controller);
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info p;
        ASSERT_EQ(ec->get_parameter_info(controller, i, &p), V3_OK);
        // Counted before hidden parameters are skipped, so a hidden program parameter would be
        // noticed too.
        if (p.flags & V3_PARAM_PROGRAM_CHANGE) ++programParameters;
        if (p.flags & V3_PARAM_IS_HIDDEN) {
            ++hidden;
            continue;
        }
        // Our inputs can be automated and our outputs are read-only; a visible parameter with
        // neither flag is the placeholder. It must come before the first of ours, hence the check
        // that none has been counted yet.
        if (!(p.flags & (V3_PARAM_CAN_AUTOMATE | V3_PARAM_READ_ONLY))) {
            EXPECT_EQ(ours, 0) << "a placeholder among our parameters";
            placeholder = utf16ToAscii(p.title);
            continue;
        }
        if (ours == 0) firstTitle = utf16ToAscii(p.title);
        ++ours;
        if (p.flags & V3_PARAM_READ_ONLY) ++outputs;
    }
    // 16 MIDI channels with 130 controllers each, the 128 control changes plus aftertouch and
    // pitch bend: 2080 parameters.
    EXPECT_EQ(hidden, 16 * 130);
    EXPECT_EQ(programParameters, 0);
    EXPECT_EQ(placeholder, "Reservado");
    EXPECT_EQ(ours, int32_t(ensemble::kParameterCount));
    int32_t tableOutputs = 0;
    // Adds each entry's output flag as 0 or 1, so the expected number follows the table when
    // parameters are added.
    for (const ensemble::ParameterInfo& info : ensemble::kParameters) tableOutputs += info.output;
    EXPECT_EQ(outputs, tableOutputs);
    EXPECT_EQ(firstTitle, "Modo");

    v3_cpp_obj_unref(controller);
    EXPECT_EQ(v3_cpp_obj_terminate(component), V3_OK);
    v3_cpp_obj_unref(component);
}

// What a host's generic controls show: the unit beside the number, and the name of each
// value where the parameter has names.
TEST_F(Vst3Module, HostShowsUnitsAndValueNames) {
    v3_component** component = nullptr;
    v3_edit_controller** controller = nullptr;
    instantiate(component, controller);
    ASSERT_NE(controller, nullptr);
    auto* ec = v3_cpp_obj(controller);

    // Hidden parameters are collected as well, and of two with the same title the later one stays.
    std::map<std::string, v3_param_info> byTitle;
    for (int32_t i = 0, n = ec->get_parameter_count(controller); i < n; ++i) {
        v3_param_info p;
        ASSERT_EQ(ec->get_parameter_info(controller, i, &p), V3_OK);
        byTitle[utf16ToAscii(p.title)] = p;
    }
    const std::pair<const char*, const char*> units[] = {
        {"Conectar ritmo", "%"}, {"Humanizar", "ms"}, {"Tempo", "BPM"}, {"Escucha melodia", "dB"},
        {"Desfase drums", "beats"}, {"Modo", ""}};
    for (const auto& [title, unit] : units) {
        // This check comes first because operator[] would add an empty entry for a missing title
        // and hide the mistake.
        ASSERT_EQ(byTitle.count(title), 1u) << title;
        EXPECT_EQ(utf16ToAscii(byTitle[title].units), unit) << title;
    }

    struct Case {
        const char* title;
        // Hosts pass values from 0 to 1 whatever the parameter's own range, so 0 is the first name
        // of a list and 1 the last.
        double normalised;
        const char* shown;
    };
    const Case cases[] = {
        {"Modo", 0.0, "Seguir"},           {"Modo", 1.0, "Sincopar"},        {"Compases del loop", 0.0, "AUTO"},
        {"Compases del loop", 1.0, "8 COMPASES"}, {"Movimiento maximo", 1.0 / 3.0, "1/16"},
        {"Sonido guia", 0.5, "Pluck"},     {"Propuesta", 1.0, "3 / EXPLORAR"}, {"Propuesta", 0.0, "ORIGINAL"},
        {"Detector", 0.0, "BANDAS"},       {"Detector", 1.0, "ESPECTRAL"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(byTitle.count(c.title), 1u) << c.title;
        const v3_param_info& p = byTitle[c.title];
        EXPECT_TRUE(p.flags & V3_PARAM_IS_LIST) << c.title;
        v3_str_128 text;
        ASSERT_EQ(ec->get_parameter_string_for_value(controller, p.param_id, c.normalised, text), V3_OK);
        EXPECT_EQ(utf16ToAscii(text), c.shown) << c.title << " at " << c.normalised;
    }
    // Parameters without names stay plain numbers, and keep their steps.
    EXPECT_FALSE(byTitle["Variacion"].flags & V3_PARAM_IS_LIST);
    // A step count is one less than the number of values: three modes give 2 steps, and five loop
    // lengths give 4.
    EXPECT_EQ(byTitle["Modo"].step_count, 2);
    EXPECT_EQ(byTitle["Compases del loop"].step_count, 4);
    release(component, controller);
}

// A host that loads a saved project reads every parameter back from the controller
// and sends on what it reads. Each value, the first parameter's included, must read
// back as the state set it.
TEST_F(Vst3Module, ControllerReportsEveryParameterARestoredStateSets) {
    v3_component** component = nullptr;
    v3_edit_controller** controller = nullptr;
    instantiate(component, controller);
    ASSERT_NE(controller, nullptr);
    auto* ec = v3_cpp_obj(controller);

    struct Case {
        const char* title;
        // The saved state names a parameter by its symbol while the controller shows its title, so
        // each case carries both.
        const char* symbol;
        const char* saved;
        double normalised;
    };
    // The state holds plain values and the controller reports them normalised: mode 2 of 2 is 1.0,
    // bars 3 of 4 is 0.75, and strength 50 of 100 is 0.5.
    const Case cases[] = {
        {"Modo", "mode", "2", 1.0},
        {"Compases del loop", "bars", "3", 0.75},
        {"Conectar ritmo", "strength", "50", 0.5},
        {"Repetir", "loop", "0", 0.0},
        {"Tempo", "tempo", "135", 0.5},
    };
    // Builds the state by hand: an opening marker, symbol and value pairs, and a closing marker,
    // each text ended by a zero byte, then a single 0xfe byte. The zeros are appended as
    // characters because a C string would stop at them.
    std::string saved = "__dpf_parameters_begin__";
    saved += '\0';
    for (const Case& c : cases) {
        saved += c.symbol;
        saved += '\0';
        saved += c.saved;
        saved += '\0';
    }
    saved += "__dpf_parameters_end__";
    saved += '\0';
    saved += '\xfe';
    MemoryStream stream(saved);
    ASSERT_EQ(v3_cpp_obj(component)->set_state(component, stream.stream()), V3_OK);

    for (const Case& c : cases) {
        // Looks the id up by title, since the wrapper's own parameters stand before ours and a
        // position in our table would not match. The loop ends at the first hit, and -1 left over
        // means the title is missing.
        int32_t id = -1;
        for (int32_t i = 0, n = ec->get_parameter_count(controller); i < n && id < 0; ++i) {
            v3_param_info p;
            ASSERT_EQ(ec->get_parameter_info(controller, i, &p), V3_OK);
            if (utf16ToAscii(p.title) == c.title) id = static_cast<int32_t>(p.param_id);
        }
        ASSERT_GE(id, 0) << c.title;
        EXPECT_DOUBLE_EQ(ec->get_parameter_normalised(controller, static_cast<v3_param_id>(id)), c.normalised)
            << c.symbol << " saved as " << c.saved;
    }

    // What the wrapper saves again carries the restored values.
    MemoryStream again;
    ASSERT_EQ(v3_cpp_obj(component)->get_state(component, again.stream()), V3_OK);
    // Both zero bytes belong to the search: the first separates symbol and value, and the last
    // keeps a longer value such as "25" from passing as "2".
    EXPECT_NE(again.bytes().find(std::string("mode") + '\0' + "2" + '\0'), std::string::npos);
    release(component, controller);
}

}  // namespace
