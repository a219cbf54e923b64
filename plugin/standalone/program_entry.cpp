// The standalone program's entry. The framework's own (built under another name, see
// plugin/CMakeLists.txt) looks for a JACK server, then for the desktop's sound, and
// when none answers it prints a line on a console nobody sees and quits: a musician
// who started the program from the desktop's menu gets no window at all. Here that
// last case runs the framework's entry once more on SDL's dummy device, which keeps
// time and plays nowhere, so the editor opens and its status line says why it is
// silent; a melody can still be prepared and exported without sound.
#undef main

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "DistrhoStandaloneUtils.hpp"
#include "plugin/standalone_audio.hpp"

int trevola_framework_jack_main(int argc, char* argv[]);

namespace {

// What the framework's entry answers when it opened no audio client at all.
constexpr int kNoClient = 1;

const char* const kNoSound = "Sin audio: no hay servidor JACK ni salida de sonido. Puedes preparar y exportar MIDI.";

}  // namespace

const char* trevola::standaloneAudioStarted() {
    // Asked of SDL rather than remembered from main: whatever answered on the second
    // run, a JACK server or the desktop's sound started meanwhile included, is told.
    const char* sdlDriver = SDL_WasInit(SDL_INIT_AUDIO) != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
    if (DISTRHO::isUsingNativeAudio() && sdlDriver != nullptr && std::strcmp(sdlDriver, "dummy") == 0) {
        // Said on the console too, for whoever started the program from a terminal.
        static bool told = false;
        if (!told) std::fprintf(stderr, "%s\n", kNoSound);
        told = true;
        return kNoSound;
    }
    // On the desktop's sound the framework reads no MIDI until asked to: the keyboards
    // the ALSA sequencer knows are played as they would be through JACK's events-in.
    static bool midiAsked = false;
    if (!midiAsked && DISTRHO::isUsingNativeAudio() && DISTRHO::supportsMIDI() && !DISTRHO::isMIDIEnabled()) {
        midiAsked = true;
        DISTRHO::requestMIDI();
    }
    return nullptr;
}

int main(int argc, char* argv[]) {
    const int status = trevola_framework_jack_main(argc, argv);
    const bool selfTest = argc == 2 && std::strcmp(argv[1], "selftest") == 0;
    if (status != kNoClient || selfTest) return status;

    // SDL keeps the driver it chose (one that loaded, though it had no device) until
    // its audio is shut down; the dummy driver is then the one it takes.
    for (int i = 0; i < 8 && SDL_WasInit(SDL_INIT_AUDIO) != 0; ++i) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    return trevola_framework_jack_main(argc, argv);
}
