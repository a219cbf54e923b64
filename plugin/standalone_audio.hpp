// What the plug-in learns of the standalone program's sound as it is made. Only the
// program has no host to answer for the sound: its entry (plugin/standalone/) defines
// this; every other build keeps the plain answer in plugin_entry.cpp.
#pragma once

namespace trevola {

// The standalone program has just opened its audio; called from the plug-in's
// constructor, before any audio runs. Returns the status line that says why nothing
// will be heard, or nullptr while there is a device to play to.
const char* standaloneAudioStarted();

}  // namespace trevola
