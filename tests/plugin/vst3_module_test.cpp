// Loads the built VST3 bundle the way a host does, so that a broken export,
// a wrong category or a changed bus layout fails the suite.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"

namespace {

const char* const kModulePath =
    TREVOLA_BINARY_DIR "/bin/TrevolaOstinaro.vst3/Contents/x86_64-linux/TrevolaOstinaro.so";

std::string utf16ToAscii(const int16_t* s) {
    std::string out;
    for (; *s != 0; ++s) out += static_cast<char>(*s);
    return out;
}

class Vst3Module : public ::testing::Test {
protected:
    void SetUp() override {
        handle = dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry(handle));
        auto getFactory = reinterpret_cast<v3_plugin_factory_cpp** (*)()>(dlsym(handle, "GetPluginFactory"));
        ASSERT_NE(getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE(factory, nullptr);
    }

    void TearDown() override {
        if (!handle) return;
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"))) exit();
        dlclose(handle);
    }

    void* handle = nullptr;
    v3_plugin_factory_cpp** factory = nullptr;
};

TEST_F(Vst3Module, HostSeesAnInstrumentWithItsBusesParametersAndPrograms) {
    v3_plugin_factory_cpp* f = *factory;
    ASSERT_EQ(f->v1.num_classes(factory), 1);

    v3_class_info_2 info;
    ASSERT_EQ(f->v2.get_class_info_2(factory, 0, &info), V3_OK);
    EXPECT_STREQ(info.name, "Trevola Ostinaro");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.sub_categories, "Instrument|Synth");
    EXPECT_STREQ(info.vendor, "Trevola");
    EXPECT_STREQ(info.version, "0.1.2");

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

    // The wrapper puts hidden MIDI controller parameters and a program parameter
    // beside ours; a host shows the visible ones.
    int visible = 0, outputs = 0, programParameters = 0, programSteps = -1;
    std::string firstTitle;
    const int32_t count = ec->get_parameter_count(controller);
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info p;
        ASSERT_EQ(ec->get_parameter_info(controller, i, &p), V3_OK);
        if (p.flags & V3_PARAM_PROGRAM_CHANGE) {
            ++programParameters;
            programSteps = p.step_count;
            continue;
        }
        if (p.flags & V3_PARAM_IS_HIDDEN) continue;
        if (visible == 0) firstTitle = utf16ToAscii(p.title);
        ++visible;
        if (p.flags & V3_PARAM_READ_ONLY) ++outputs;
    }
    EXPECT_EQ(visible, 26);
    EXPECT_EQ(outputs, 4);
    EXPECT_EQ(firstTitle, "Modo");
    EXPECT_EQ(programParameters, 1);
    EXPECT_EQ(programSteps + 1, 3);  // three programs

    v3_cpp_obj_unref(controller);
    EXPECT_EQ(v3_cpp_obj_terminate(component), V3_OK);
    v3_cpp_obj_unref(component);
}

}  // namespace
