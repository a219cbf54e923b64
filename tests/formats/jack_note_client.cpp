// A small JACK client of the standalone program's test: it connects its MIDI output to
// the program's MIDI input and the program's two audio outputs to its own inputs, then
// listens a quarter second to silence, sends one note, listens to it, releases it and
// listens to the tail. All timing is counted in frames of the server's own clock.
//   jack_note_client PROGRAM_CLIENT [MIDI_IN OUT_1 OUT_2]
// The port names default to the standalone program's; a plug-in host names them
// otherwise (jalv by the plug-in's port symbols).
// Prints the three peaks; exit status 0 when the program was silent, sounded on both
// outputs while the key was held and fell silent after its release.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

namespace {

enum Stage : int { kWaiting, kQuiet, kHeld, kReleased, kTail, kDone };

struct Listener {
    jack_port_t* midiOut = nullptr;
    jack_port_t* in[2] = {nullptr, nullptr};
    std::atomic<int> stage{kWaiting};
    jack_nframes_t stageFrames = 0;  // frames spent in the current stage
    jack_nframes_t length[kDone] = {};
    float quietPeak = 0.0f, tailPeak = 0.0f;
    float heldPeak[2] = {0.0f, 0.0f};
};

constexpr unsigned char kPitch = 69;  // A4

int process(jack_nframes_t frames, void* arg) {
    Listener& l = *static_cast<Listener*>(arg);
    void* midi = jack_port_get_buffer(l.midiOut, frames);
    jack_midi_clear_buffer(midi);
    const int stage = l.stage.load();
    if (stage == kWaiting || stage == kDone) return 0;

    const float* in[2] = {static_cast<const float*>(jack_port_get_buffer(l.in[0], frames)),
                          static_cast<const float*>(jack_port_get_buffer(l.in[1], frames))};
    for (int c = 0; c < 2; ++c) {
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(in[c][i]));
        if (stage == kQuiet) l.quietPeak = std::max(l.quietPeak, peak);
        if (stage == kHeld) l.heldPeak[c] = std::max(l.heldPeak[c], peak);
        if (stage == kTail) l.tailPeak = std::max(l.tailPeak, peak);
    }
    l.stageFrames += frames;
    if (l.stageFrames < l.length[stage]) return 0;

    // The next stage starts with the next cycle; its key event goes out at its start.
    l.stageFrames = 0;
    const int next = stage + 1;
    if (next == kHeld) {
        const unsigned char on[3] = {0x90, kPitch, 100};
        jack_midi_event_write(midi, frames - 1, on, 3);
    } else if (next == kReleased) {
        const unsigned char off[3] = {0x80, kPitch, 0};
        jack_midi_event_write(midi, frames - 1, off, 3);
    }
    l.stage.store(next);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: jack_note_client PROGRAM_CLIENT [MIDI_IN OUT_1 OUT_2]\n");
        return 2;
    }
    const std::string program = argv[1];
    const char* const programPorts[3] = {argc == 5 ? argv[2] : "events-in", argc == 5 ? argv[3] : "audio_out_1",
                                         argc == 5 ? argv[4] : "audio_out_2"};
    jack_status_t status;
    jack_client_t* client = jack_client_open("trevola-note-client", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "FAIL no JACK server to connect to (status 0x%x)\n", unsigned(status));
        return 1;
    }
    Listener l;
    const double rate = jack_get_sample_rate(client);
    l.length[kQuiet] = jack_nframes_t(0.25 * rate);
    l.length[kHeld] = jack_nframes_t(0.5 * rate);
    l.length[kReleased] = jack_nframes_t(0.5 * rate);  // the guide voice's release
    l.length[kTail] = jack_nframes_t(0.25 * rate);
    l.midiOut = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    l.in[0] = jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    l.in[1] = jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, &l);
    if (!l.midiOut || !l.in[0] || !l.in[1] || jack_activate(client) != 0) {
        std::fprintf(stderr, "FAIL could not register and activate the client's ports\n");
        return 1;
    }

    int failures = 0;
    const std::string mine = jack_get_client_name(client);
    const std::pair<std::string, std::string> links[] = {
        {mine + ":midi_out", program + ":" + programPorts[0]},
        {program + ":" + programPorts[1], mine + ":in_1"},
        {program + ":" + programPorts[2], mine + ":in_2"},
    };
    for (const auto& link : links) {
        if (jack_connect(client, link.first.c_str(), link.second.c_str()) != 0) {
            std::printf("FAIL cannot connect %s to %s\n", link.first.c_str(), link.second.c_str());
            ++failures;
        }
    }
    if (failures == 0) {
        l.stage.store(kQuiet);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (l.stage.load() != kDone && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool done = l.stage.load() == kDone;
    jack_deactivate(client);
    jack_client_close(client);
    if (failures) return 1;
    if (!done) {
        std::printf("FAIL the server ran no cycles for 10 s\n");
        return 1;
    }

    auto check = [&](bool good, const char* what, double value) {
        std::printf("%s %s: peak %.6f\n", good ? "ok  " : "FAIL", what, value);
        if (!good) ++failures;
    };
    check(l.quietPeak < 1e-4f, "silent before any key", l.quietPeak);
    check(l.heldPeak[0] > 0.01f, (std::string("the held key sounds on ") + programPorts[1]).c_str(), l.heldPeak[0]);
    check(l.heldPeak[1] > 0.01f, (std::string("the held key sounds on ") + programPorts[2]).c_str(), l.heldPeak[1]);
    check(l.tailPeak < 1e-3f, "silent again half a second after the release", l.tailPeak);
    return failures ? 1 : 0;
}
