// Hands a finished recording from the audio thread's buffer to the worker.
#include "plugin/TrevolaPlugin.hpp"

START_NAMESPACE_DISTRHO

ensemble::Phrase TrevolaPlugin::takeCapture() { return capturedPhrase(); }

END_NAMESPACE_DISTRHO
