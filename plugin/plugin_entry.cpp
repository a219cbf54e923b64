/*
 * Hands the framework a new plug-in instance, which it then owns.
 */
#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

Plugin* createPlugin() { return new TrevolaPlugin(); }

END_NAMESPACE_DISTRHO
