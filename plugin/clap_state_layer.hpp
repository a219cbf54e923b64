// The plug-in the CLAP module hands to hosts, around the one the framework made: its
// state extension takes and gives the host's stream in pieces of any size.
#pragma once

#include "clap/plugin.h"

namespace trevola {

// Takes `made` over (destroying it with itself); null when `made` is null or when
// memory runs out, `made` then destroyed.
const clap_plugin_t* layerWholeState(const clap_plugin_t* made);

}  // namespace trevola
