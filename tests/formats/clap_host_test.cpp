// A small CLAP host of the test's own, written against the CLAP headers the framework
// ships: it loads the built TrevolaOstinaro.clap the way a CLAP host does, plays notes
// into it, reads its parameters, and carries its state from one instance to another.
// The program replaces the allocator and the lock functions (the real-time test's
// counter), so that `process` is watched for allocations and locks as it runs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../plugin/realtime/call_counter.hpp"
#include "clap/entry.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/plugin-factory.h"
#include "ensemble/parameter_table.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "plugin/version.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

// The built module, or the one TREVOLA_CLAP_MODULE names (the package test's installed copy).
const char* const kModulePath = [] {
    const char* path = std::getenv("TREVOLA_CLAP_MODULE");
    return path != nullptr && *path != '\0' ? path : TREVOLA_BINARY_DIR "/bin/TrevolaOstinaro.clap";
}();
const char* const kPluginId = "example.trevola.ostinaro";
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;

// The host side that the plug-in may call: it asks for nothing and offers nothing.
const void* hostExtension(const clap_host_t*, const char*) { return nullptr; }
void hostRequest(const clap_host_t*) {}
const clap_host_t kHost = {CLAP_VERSION,   nullptr,     "trevola-test-host", "Trevola", "", "0.1",
                           hostExtension, hostRequest, hostRequest,         hostRequest};

// Events for one block, made before the block runs; reading them allocates nothing.
class EventList {
public:
    void note(uint32_t time, bool on, int16_t key, double velocity = 0.8) {
        clap_event_note_t e{};
        e.header = header(sizeof e, time, on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF);
        e.note_id = -1;
        e.channel = 0;
        e.key = key;
        e.velocity = velocity;
        add(e);
    }
    // A note in the MIDI dialect, the one the plug-in prefers.
    void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
        clap_event_midi_t e{};
        e.header = header(sizeof e, time, CLAP_EVENT_MIDI);
        e.data[0] = status;
        e.data[1] = data1;
        e.data[2] = data2;
        add(e);
    }
    void param(uint32_t time, uint32_t index, double value) {
        clap_event_param_value_t e{};
        e.header = header(sizeof e, time, CLAP_EVENT_PARAM_VALUE);
        e.param_id = index;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        add(e);
    }
    const clap_input_events_t* input() {
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) { return uint32_t(self(l)->offsets.size()); };
        list.get = [](const clap_input_events_t* l, uint32_t i) {
            const EventList* s = self(l);
            return reinterpret_cast<const clap_event_header_t*>(s->bytes.data() + s->offsets[i]);
        };
        return &list;
    }

private:
    static const EventList* self(const clap_input_events_t* l) { return static_cast<const EventList*>(l->ctx); }
    static clap_event_header_t header(uint32_t size, uint32_t time, uint16_t type) {
        return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    }
    template <typename E>
    void add(const E& e) {
        offsets.push_back(bytes.size());
        bytes.resize(bytes.size() + ((sizeof(E) + 7) & ~size_t(7)));  // keeps every event 8-byte aligned
        std::memcpy(bytes.data() + offsets.back(), &e, sizeof(E));
    }
    std::vector<size_t> offsets;
    std::vector<unsigned char> bytes;
    clap_input_events_t list{};
};

// What the plug-in sends back: counted, never stored, so that pushing allocates nothing.
struct OutputEvents {
    clap_output_events_t list{this, [](const clap_output_events_t* l, const clap_event_header_t*) {
                                  ++static_cast<OutputEvents*>(l->ctx)->pushed;
                                  return true;
                              }};
    uint32_t pushed = 0;
};

// The framework's CLAP state: key and value strings, each ended by a zero byte, in
// sections; returned as a map of section/key to value.
std::map<std::string, std::string> stateEntries(const std::string& bytes) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < bytes.size() && bytes[at] != '\xfe') {
        const size_t end = bytes.find('\0', at);
        if (end == std::string::npos) break;
        fields.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    std::map<std::string, std::string> entries;
    std::string section;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        if (f.size() > 6 && f.compare(0, 6, "__dpf_") == 0 && f.find("_begin__") != std::string::npos) {
            section = f.substr(6, f.find("_begin__") - 6) + "/";
        } else if (f.size() > 6 && f.compare(0, 6, "__dpf_") == 0 && f.find("_end__") != std::string::npos) {
            section.clear();
        } else if (i + 1 < fields.size()) {
            entries[section + f] = fields[i + 1];
            ++i;
        }
    }
    return entries;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ClapModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        handle = dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
        ASSERT_NE(entry, nullptr) << "the module exports no clap_entry";
        ASSERT_TRUE(clap_version_is_compatible(entry->clap_version));
        ASSERT_TRUE(entry->init(kModulePath));
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        ASSERT_NE(factory, nullptr);
    }
    static void TearDownTestSuite() {
        if (entry) entry->deinit();
        if (handle) dlclose(handle);
        entry = nullptr;
        handle = nullptr;
    }

    // One plug-in instance, created, initialised and activated as a host does.
    class Instance {
    public:
        Instance() {
            plugin = factory->create_plugin(factory, &kHost, kPluginId);
            if (plugin == nullptr) return;
            initialised = plugin->init(plugin);
            activated = initialised && plugin->activate(plugin, kRate, 1, kBlock);
            processing = activated && plugin->start_processing(plugin);
            params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
            state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        }
        ~Instance() {
            if (plugin == nullptr) return;
            if (processing) plugin->stop_processing(plugin);
            if (activated) plugin->deactivate(plugin);
            plugin->destroy(plugin);
        }
        bool ready() const { return plugin && initialised && activated && processing && params && state; }

        // One block with these events, watched: returns the block's peak.
        float process(EventList& events) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            float* channels[2] = {left.data(), right.data()};
            clap_audio_buffer_t out{};
            out.data32 = channels;
            out.channel_count = 2;
            clap_process_t p{};
            p.steady_time = steadyTime;
            p.frames_count = kBlock;
            p.audio_outputs = &out;
            p.audio_outputs_count = 1;
            p.in_events = events.input();
            p.out_events = &output.list;
            startWatching();
            const clap_process_status status = plugin->process(plugin, &p);
            const CallCounts c = stopWatching();
            seen.allocations += c.allocations;
            seen.releases += c.releases;
            seen.locks += c.locks;
            seen.tries += c.tries;
            ++blocks;
            steadyTime += kBlock;
            EXPECT_NE(status, CLAP_PROCESS_ERROR);
            float peak = 0.0f;
            for (uint32_t i = 0; i < kBlock; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            return peak;
        }
        float process() {
            EventList none;
            return process(none);
        }

        double value(uint32_t index) const {
            double v = -1000.0;
            EXPECT_TRUE(params->get_value(plugin, index, &v));
            return v;
        }
        // Blocks run meanwhile, as a host keeps processing while its worker works.
        bool waitForStatus(double wanted) {
            for (int i = 0; i < 500; ++i) {
                if (value(kStatus) == wanted) return true;
                process();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        }

        // The host's streams take and give at most `piece` bytes a call, as a host that
        // writes to or reads from a file or a socket in pieces does.
        static constexpr size_t kWhole = SIZE_MAX;
        std::string save(size_t piece = kWhole) const {
            struct Writer {
                std::string bytes;
                size_t piece;
            } writer{std::string(), piece};
            clap_ostream_t out{&writer, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                                   Writer& w = *static_cast<Writer*>(s->ctx);
                                   const size_t n = std::min<uint64_t>(size, w.piece);
                                   w.bytes.append(static_cast<const char*>(data), n);
                                   return int64_t(n);
                               }};
            EXPECT_TRUE(state->save(plugin, &out)) << "pieces of " << piece;
            return writer.bytes;
        }
        bool load(const std::string& bytes, size_t piece = kWhole) {
            struct Reader {
                const std::string& bytes;
                size_t at;
                size_t piece;
            } reader{bytes, 0, piece};
            clap_istream_t in{&reader, [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
                                  Reader& r = *static_cast<Reader*>(s->ctx);
                                  const size_t n = std::min<size_t>({size, r.bytes.size() - r.at, r.piece});
                                  std::memcpy(data, r.bytes.data() + r.at, n);
                                  r.at += n;
                                  return int64_t(n);
                              }};
            return state->load(plugin, &in);
        }
        // The plug-in's own view of what it holds: its melody, locks and settings.
        std::string melodyLocksAndTempo() {
            auto entries = stateEntries(save());
            return entries["state/notes"] + "|" + entries["state/locks"] + "|" + entries["parameters/tempo"] + "|" +
                   entries["parameters/mode"] + "|" + entries["parameters/seed"];
        }

        const clap_plugin_t* plugin = nullptr;
        const clap_plugin_params_t* params = nullptr;
        const clap_plugin_state_t* state = nullptr;
        CallCounts seen;
        size_t blocks = 0;

    private:
        bool initialised = false, activated = false, processing = false;
        int64_t steadyTime = 0;
        std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
        OutputEvents output;
    };

    // Every watched `process` so far: the framework's wrapper and the plug-in's `run`
    // allocate, free and lock nothing. The wrapper only tries, once a block, the lock
    // of the editor's event queue, which never waits.
    static void expectRealtime(const Instance& i, const char* phase) {
        EXPECT_GT(i.blocks, 0u);
        EXPECT_EQ(i.seen.allocations, 0u) << phase;
        EXPECT_EQ(i.seen.releases, 0u) << phase;
        EXPECT_EQ(i.seen.locks, 0u) << phase;
        EXPECT_LE(i.seen.tries, i.blocks) << phase;
    }

    static void* handle;
    static const clap_plugin_entry_t* entry;
    static const clap_plugin_factory_t* factory;
};

void* ClapModule::handle = nullptr;
const clap_plugin_entry_t* ClapModule::entry = nullptr;
const clap_plugin_factory_t* ClapModule::factory = nullptr;

TEST_F(ClapModule, FactoryDescribesOneInstrumentWithItsIdAndFeatures) {
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(d->clap_version));
    EXPECT_STREQ(d->id, kPluginId);
    EXPECT_STREQ(d->name, "Trevola Ostinaro");
    EXPECT_STREQ(d->vendor, "Trevola");
    EXPECT_STREQ(d->version, trevola::kVersion);
    EXPECT_STREQ(d->url, trevola::kHomePage);
    std::vector<std::string> features;
    for (const char* const* f = d->features; f && *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer"}));
}

TEST_F(ClapModule, InstanceShowsItsPortsParametersAndEditor) {
    Instance i;
    ASSERT_TRUE(i.ready());
    const clap_plugin_t* p = i.plugin;
    ASSERT_NE(p->desc, nullptr);
    EXPECT_STREQ(p->desc->version, trevola::kVersion);

    auto audio = static_cast<const clap_plugin_audio_ports_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->count(p, true), 0u);
    ASSERT_EQ(audio->count(p, false), 1u);
    clap_audio_port_info_t port{};
    ASSERT_TRUE(audio->get(p, 0, false, &port));
    EXPECT_EQ(port.channel_count, 2u);

    auto notes = static_cast<const clap_plugin_note_ports_t*>(p->get_extension(p, CLAP_EXT_NOTE_PORTS));
    ASSERT_NE(notes, nullptr);
    // The preview's notes leave for the instrument after the plug-in.
    EXPECT_EQ(notes->count(p, false), 1u);
    ASSERT_EQ(notes->count(p, true), 1u);
    clap_note_port_info_t notePort{};
    ASSERT_TRUE(notes->get(p, 0, true, &notePort));
    EXPECT_TRUE(notePort.supported_dialects & CLAP_NOTE_DIALECT_MIDI);

    // The parameter table as the host sees it: names, ranges, defaults and kinds.
    ASSERT_EQ(i.params->count(p), kParameterCount);
    for (uint32_t index = 0; index < kParameterCount; ++index) {
        const ParameterInfo& want = kParameters[index];
        clap_param_info_t info{};
        ASSERT_TRUE(i.params->get_info(p, index, &info));
        SCOPED_TRACE(want.symbol);
        EXPECT_EQ(info.id, index);
        EXPECT_STREQ(info.name, want.name);
        EXPECT_STREQ(info.module, want.symbol);
        EXPECT_EQ(info.min_value, want.min);
        EXPECT_EQ(info.max_value, want.max);
        EXPECT_EQ(info.default_value, want.def);
        EXPECT_EQ(bool(info.flags & CLAP_PARAM_IS_READONLY), want.output);
        EXPECT_EQ(bool(info.flags & CLAP_PARAM_IS_AUTOMATABLE), !want.output);
        EXPECT_EQ(bool(info.flags & CLAP_PARAM_IS_STEPPED), want.integer);
        // A new instance: every input at its default; the proposals are out of date.
        if (index == kDirty) {
            EXPECT_EQ(i.value(index), 1.0);
        } else if (!want.output) {
            EXPECT_EQ(i.value(index), want.def);
        }
    }

    // The editor is offered for X11, the window system of the plug-in's Linux hosts.
    auto gui = static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
}

TEST_F(ClapModule, NotesInEitherDialectSoundAndDieAway) {
    Instance i;
    ASSERT_TRUE(i.ready());
    EXPECT_EQ(i.process(), 0.0f);

    struct Case {
        const char* dialect;
        bool midi;
    };
    for (const Case c : {Case{"CLAP notes", false}, Case{"MIDI", true}}) {
        SCOPED_TRACE(c.dialect);
        EventList on;
        if (c.midi)
            on.midi(100, 0x90, 69, 100);
        else
            on.note(100, true, 69);
        float loudest = i.process(on);
        for (int b = 0; b < 10; ++b) loudest = std::max(loudest, i.process());
        EXPECT_GT(loudest, 0.01f);
        EXPECT_GT(i.value(kOutPeak), -40.0);

        EventList off;
        if (c.midi)
            off.midi(0, 0x80, 69, 0);
        else
            off.note(0, false, 69);
        i.process(off);
        float tail = 1.0f;
        for (int b = 0; b < 40; ++b) tail = i.process();  // 0.4 s after the release
        EXPECT_LT(tail, 1e-4f);
    }
    expectRealtime(i, "keys");
}

// Parameters set by the host and a melody captured from the keyboard travel in the
// saved state to a second instance, which saves them back the same.
TEST_F(ClapModule, StateCarriesParametersAndCapturedMelodyToAnotherInstance) {
    std::string saved;
    {
        Instance a;
        ASSERT_TRUE(a.ready());
        EventList settings;
        settings.param(0, kTempo, 123.0);
        settings.param(0, kMode, 2.0);
        settings.param(0, kSeed, 77.0);
        settings.param(0, kRecord, 1.0);
        a.process(settings);
        // Two keys, a quarter second each, half a second apart.
        for (int b = 0; b < 120; ++b) {
            EventList keys;
            if (b == 2) keys.note(0, true, 60);
            if (b == 25) keys.note(0, false, 60);
            if (b == 49) keys.midi(0, 0x90, 64, 90);
            if (b == 72) keys.midi(0, 0x80, 64, 0);
            if (b == 119) keys.param(kBlock - 1, kRecord, 0.0);
            a.process(keys);
        }
        ASSERT_TRUE(a.waitForStatus(1.0)) << "status " << a.value(kStatus);
        expectRealtime(a, "capture");
        EXPECT_EQ(a.value(kTempo), 123.0);
        EXPECT_EQ(a.value(kMode), 2.0);
        // Saving allocates inside the module: proof that the counter sees in there.
        startWatching();
        saved = a.save();
        EXPECT_GT(stopWatching().allocations, 0u);
    }
    const auto first = stateEntries(saved);
    ASSERT_TRUE(first.count("state/notes"));
    const std::string& notes = first.at("state/notes");
    EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 3) << notes;  // a header and two notes
    EXPECT_EQ(first.at("parameters/tempo"), "123");
    EXPECT_EQ(first.at("parameters/mode"), "2");
    EXPECT_EQ(first.at("parameters/seed"), "77");

    Instance b;
    ASSERT_TRUE(b.ready());
    ASSERT_TRUE(b.load(saved));
    ASSERT_TRUE(b.waitForStatus(1.0)) << "status " << b.value(kStatus);
    EXPECT_EQ(b.value(kTempo), 123.0);
    EXPECT_EQ(b.value(kMode), 2.0);
    EXPECT_EQ(b.value(kSeed), 77.0);
    auto again = stateEntries(b.save());
    // The info text is the status line of the moment: a capture there, a restored
    // project here. Everything else comes back exactly.
    auto withoutInfo = first;
    withoutInfo.erase("state/info");
    again.erase("state/info");
    EXPECT_EQ(again, withoutInfo);
    expectRealtime(b, "restored");
}

// Hosts write a state out and read it back a few bytes at a time: whatever the piece,
// the bytes saved are the state's, and a state read in pieces brings back the melody,
// the locks and the settings, or the load says it failed.
TEST_F(ClapModule, StateTravelsWholeInPiecesOfAnySize) {
    // A melody long enough that its text crosses many of the framework's reads.
    std::string notes = "123 4 4 24\n";
    for (int i = 0; i < 24; ++i)
        notes += std::to_string(i * 0.5) + " 0.375 " + std::to_string(60 + i % 12) + " 90 0 " + std::to_string(i) + " 0\n";
    Instance a;
    ASSERT_TRUE(a.ready());
    EventList settings;
    settings.param(0, kTempo, 123.0);
    settings.param(0, kMode, 2.0);
    settings.param(0, kSeed, 77.0);
    a.process(settings);
    std::string whole = a.save();
    const std::string emptyNotes = std::string("notes") + '\0' + "100 4 4 0\n" + '\0';
    const std::string emptyLocks = std::string("locks") + '\0' + '\0';
    ASSERT_NE(whole.find(emptyNotes), std::string::npos);
    whole.replace(whole.find(emptyNotes), emptyNotes.size(), std::string("notes") + '\0' + notes + '\0');
    ASSERT_NE(whole.find(emptyLocks), std::string::npos);
    whole.replace(whole.find(emptyLocks), emptyLocks.size(), std::string("locks") + '\0' + "3 17 " + '\0');
    ASSERT_TRUE(a.load(whole));
    ASSERT_TRUE(a.waitForStatus(1.0)) << "status " << a.value(kStatus);
    const std::string held = a.melodyLocksAndTempo();
    ASSERT_EQ(held, textFromPhrase(phraseFromText(notes)) + "|3 17 |123|2|77");
    whole = a.save();
    ASSERT_GT(whole.size(), 4 * 511u);

    for (const size_t piece : {size_t{1}, size_t{7}, size_t{100}, size_t{511}}) {
        EXPECT_EQ(a.save(piece), whole) << "saved in pieces of " << piece;
        Instance b;
        ASSERT_TRUE(b.ready());
        EXPECT_TRUE(b.load(whole, piece)) << "read in pieces of " << piece;
        EXPECT_TRUE(b.waitForStatus(1.0)) << "read in pieces of " << piece << ": status " << b.value(kStatus);
        EXPECT_EQ(b.melodyLocksAndTempo(), held) << "read in pieces of " << piece;
    }
}

// A state the previous release saved (fixtures/0.1.2/, made by
// tests/host/fixtures/make_fixtures.sh): the example melody and drum loop, a locked note,
// settings away from their defaults and proposals current. This version must bring back
// every setting the release showed, the settings added since at their defaults, the
// same melody and lock, and the same proposals, current.
TEST_F(ClapModule, StateOfTheRelease012OpensUnchanged) {
    const std::string fixture = TREVOLA_SOURCE_DIR "/tests/formats/fixtures/0.1.2/";
    std::string release = readFile(fixture + "state.bin");
    ASSERT_FALSE(release.empty());
    const std::string examples = TREVOLA_SOURCE_DIR "/examples";
    for (size_t at; (at = release.find("@EXAMPLES@")) != std::string::npos;) release.replace(at, 10, examples);
    const auto saved = stateEntries(release);
    ASSERT_EQ(saved.at("state/drums"), examples + "/drums.wav");

    // What the release showed: "symbol value" a line.
    std::map<std::string, double> shown;
    {
        std::istringstream lines(readFile(fixture + "parameters.txt"));
        std::string symbol;
        double v = 0;
        while (lines >> symbol >> v) shown[symbol] = v;
    }
    ASSERT_EQ(shown.size(), 23u) << "every input the release had";

    Instance i;
    ASSERT_TRUE(i.ready());
    ASSERT_TRUE(i.load(release));
    bool current = false;
    for (int tries = 0; tries < 1000 && !current; ++tries) {
        i.process();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        current = i.value(kStatus) == 3.0 && i.value(kDirty) == 0.0;
    }
    ASSERT_TRUE(current) << "status " << i.value(kStatus) << ", dirty " << i.value(kDirty);

    for (uint32_t index = 0; index < kParameterCount; ++index) {
        const ParameterInfo& p = kParameters[index];
        if (p.output) continue;
        SCOPED_TRACE(p.symbol);
        const auto found = shown.find(p.symbol);
        // A setting the release did not have starts at its default: the two switches off.
        EXPECT_EQ(i.value(index), found == shown.end() ? double(p.def) : found->second);
    }
    EXPECT_EQ(i.value(kHostSync), 0.0);
    EXPECT_EQ(i.value(kMidiOnly), 0.0);

    // Saved again: the release's melody, lock, paths and settings to the byte, the view
    // (melody, locks and the proposal shown) as the release saved it.
    auto again = stateEntries(i.save());
    for (const char* key : {"state/notes", "state/locks", "state/source", "state/drums", "state/view"})
        EXPECT_EQ(again[key], saved.at(key)) << key;
    for (const auto& [symbol, v] : shown) {
        EXPECT_EQ(again["parameters/" + symbol], saved.at("parameters/" + symbol)) << symbol;
    }
    EXPECT_EQ(again["parameters/hostsync"], "0");
    EXPECT_EQ(again["parameters/midionly"], "0");
    expectRealtime(i, "the release's state");
}

}  // namespace
}  // namespace trevola::testing
