// The framework's compile-time description of the plug-in.
#ifndef DISTRHO_PLUGIN_INFO_H_INCLUDED
#define DISTRHO_PLUGIN_INFO_H_INCLUDED

#define DISTRHO_PLUGIN_BRAND "Trevola"
#define DISTRHO_PLUGIN_NAME  "Trevola Ostinaro"
#define DISTRHO_PLUGIN_URI   "https://trevola.example/plugins/ostinaro"

#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_UI_USE_NANOVG 1
#define DISTRHO_UI_USER_RESIZABLE 1
// No default size: a host that asks for the editor's size before showing it then gets
// the editor's own, scaled for the screen, rather than a fixed one (ui/TrevolaUI.cpp).

#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_IS_SYNTH 1
#define DISTRHO_PLUGIN_NUM_INPUTS 0
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_MIDI_INPUT 1
#define DISTRHO_PLUGIN_WANT_MIDI_OUTPUT 1
// Programs in every build, the VST3 one through a layer of ours that keeps its
// parameter ids and Ardour from freezing (plugin/vst3_program_layer.cpp). Where a build
// leaves them out, the plug-in class and the framework's wrapper must agree, because it
// changes the framework's class layout: one value per plug-in library, never per file.
#ifndef TREVOLA_PROGRAMS
#define TREVOLA_PROGRAMS 1
#endif
#define DISTRHO_PLUGIN_WANT_PROGRAMS TREVOLA_PROGRAMS
// 1 where the host sees a placeholder before our parameters (see TrevolaPlugin.hpp).
#ifndef TREVOLA_PARAMETER_PLACEHOLDER
#define TREVOLA_PARAMETER_PLACEHOLDER 0
#endif
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1
#define DISTRHO_PLUGIN_WANT_PARAMETER_VALUE_CHANGE_REQUEST 1
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 1
#define DISTRHO_PLUGIN_WANT_LATENCY 0

#define DISTRHO_PLUGIN_VST3_CATEGORIES "Instrument|Synth"
#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:InstrumentPlugin"
#define DISTRHO_PLUGIN_CLAP_ID "example.trevola.ostinaro"
#define DISTRHO_PLUGIN_CLAP_FEATURES "instrument", "synthesizer"

#endif
