#include "plugin/TrevolaPlugin.hpp"
#include "plugin/standalone_audio.hpp"

// A host answers for the sound of every build but the standalone program, whose entry
// replaces this at link time (plugin/standalone/program_entry.cpp).
__attribute__((weak)) const char* trevola::standaloneAudioStarted() { return nullptr; }

START_NAMESPACE_DISTRHO

Plugin* createPlugin() { return new TrevolaPlugin(); }

END_NAMESPACE_DISTRHO
