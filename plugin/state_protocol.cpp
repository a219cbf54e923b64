// The state channel: what the host stores with a project and the editor's commands.
#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

String TrevolaPlugin::getState(const char*) const { return String(); }

void TrevolaPlugin::setState(const char*, const char*) {}

std::string TrevolaPlugin::infoText() { return std::string(); }

std::string TrevolaPlugin::viewText() { return std::string(); }

std::string TrevolaPlugin::drumsText() { return std::string(); }

END_NAMESPACE_DISTRHO
