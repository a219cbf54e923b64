// A small JACK client of the tests: it listens to a program's MIDI output for a while
// and prints each note message it hears, in order:
//   jack_midi_listener PROGRAM_CLIENT MIDI_OUT SECONDS
// One line per note-on ("on PITCH CHANNEL VELOCITY SECONDS") or note-off ("off PITCH
// CHANNEL SECONDS"), the time counted from the first cycle heard on the server's own
// clock. Exit status 0 when it could listen, 1 when it could not.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

struct Heard {
    uint64_t frame;
    unsigned char status, pitch, velocity;
};

// Written by the process thread only, read once it has stopped.
struct Listener {
    jack_port_t* in = nullptr;
    std::array<Heard, 4096> heard{};
    std::atomic<size_t> count{0};
    uint64_t frames = 0;
};

int process(jack_nframes_t frames, void* arg) {
    Listener& l = *static_cast<Listener*>(arg);
    void* buffer = jack_port_get_buffer(l.in, frames);
    const uint32_t events = jack_midi_get_event_count(buffer);
    for (uint32_t e = 0; e < events; ++e) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, e) != 0 || event.size < 3) continue;
        const unsigned char kind = event.buffer[0] & 0xF0;
        if (kind != 0x90 && kind != 0x80) continue;
        const size_t n = l.count.load(std::memory_order_relaxed);
        if (n == l.heard.size()) break;
        l.heard[n] = {l.frames + event.time, event.buffer[0], event.buffer[1], event.buffer[2]};
        l.count.store(n + 1, std::memory_order_release);
    }
    l.frames += frames;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: jack_midi_listener PROGRAM_CLIENT MIDI_OUT SECONDS\n");
        return 2;
    }
    const std::string from = std::string(argv[1]) + ":" + argv[2];
    const double seconds = std::stod(argv[3]);
    jack_status_t status;
    jack_client_t* client = jack_client_open("trevola-midi-listener", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "FAIL no JACK server to connect to (status 0x%x)\n", unsigned(status));
        return 1;
    }
    static Listener l;
    l.in = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, &l);
    if (l.in == nullptr || jack_activate(client) != 0) {
        std::fprintf(stderr, "FAIL could not register and activate the listener's port\n");
        return 1;
    }
    const std::string mine = std::string(jack_get_client_name(client)) + ":midi_in";
    if (jack_connect(client, from.c_str(), mine.c_str()) != 0) {
        std::fprintf(stderr, "FAIL cannot connect %s to %s\n", from.c_str(), mine.c_str());
        jack_client_close(client);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double rate = jack_get_sample_rate(client);
    jack_deactivate(client);
    const size_t n = l.count.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i) {
        const Heard& h = l.heard[i];
        const bool on = (h.status & 0xF0) == 0x90 && h.velocity > 0;
        if (on)
            std::printf("on %u %u %u %.6f\n", h.pitch, h.status & 0x0F, h.velocity, double(h.frame) / rate);
        else
            std::printf("off %u %u %.6f\n", h.pitch, h.status & 0x0F, double(h.frame) / rate);
    }
    jack_client_close(client);
    return 0;
}
