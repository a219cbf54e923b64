// The CLAP module's entry. The framework's own entry leaves the plug-in descriptor's
// url and version empty, and hosts show both in their plug-in lists: this entry hands
// every call to the framework's (built under another name, see plugin/CMakeLists.txt)
// and gives hosts a descriptor with the home page and the project's version in them,
// and plug-ins whose state travels whole in pieces of any size.
#undef clap_entry

#include "clap/entry.h"
#include "clap/plugin-factory.h"
#include "plugin/clap_state_layer.hpp"
#include "plugin/version.hpp"

extern "C" const clap_plugin_entry_t trevola_framework_clap_entry;

namespace {

const clap_plugin_factory_t* frameworkFactory() {
    return static_cast<const clap_plugin_factory_t*>(
        trevola_framework_clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

const clap_plugin_descriptor_t* completed(const clap_plugin_descriptor_t* given) {
    if (given == nullptr) return nullptr;
    static const clap_plugin_descriptor_t descriptor = [given] {
        clap_plugin_descriptor_t d = *given;
        d.url = trevola::kHomePage;
        d.version = trevola::kVersion;
        return d;
    }();
    return &descriptor;
}

uint32_t pluginCount(const clap_plugin_factory_t*) { return frameworkFactory()->get_plugin_count(frameworkFactory()); }

const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t*, uint32_t index) {
    return completed(frameworkFactory()->get_plugin_descriptor(frameworkFactory(), index));
}

const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    // The framework allocates the plug-in record and hands it out as const; its
    // descriptor is the one field a host reads as identity.
    auto* plugin = const_cast<clap_plugin_t*>(frameworkFactory()->create_plugin(frameworkFactory(), host, id));
    if (plugin != nullptr) plugin->desc = completed(plugin->desc);
    // Hosts that write or read a state in pieces get it whole (clap_state_layer.cpp).
    return trevola::layerWholeState(plugin);
}

const clap_plugin_factory_t kFactory = {pluginCount, pluginDescriptor, createPlugin};

bool entryInit(const char* path) { return trevola_framework_clap_entry.init(path); }
void entryDeinit() { trevola_framework_clap_entry.deinit(); }
const void* entryFactory(const char* id) {
    const void* factory = trevola_framework_clap_entry.get_factory(id);
    return factory != nullptr && factory == frameworkFactory() ? &kFactory : factory;
}

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION, entryInit, entryDeinit, entryFactory};
