// A host session read from fuzz bytes: the real plug-in, created through the framework's
// wrapper by the offline host, gets state values, parameters (NaN and infinities too),
// programs, audio blocks with MIDI, activation changes, time positions and sample rates,
// in whatever order the bytes say. Paths come from a menu of files in a private folder,
// some of them written from the fuzz bytes, so every file the plug-in reads is fuzzed
// too and nothing outside that folder is touched.
//
// The seed corpora of the session fuzzers are sessions they found themselves, merged to
// a minimal set (-merge=1 -use_counters=0) and cut to the forty longest.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/offline_host.hpp"
#include "ensemble/texts/action_text.hpp"
#include "ensemble/texts/export_text.hpp"
#include "ensemble/texts/hit_edits_text.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "ensemble/texts/notes_text.hpp"
#include "ensemble/texts/state_keys.hpp"
#include "plugin/TrevolaPlugin.hpp"
#include "tests/wav_fixture.hpp"
#include "ui/link/editor_mirror.hpp"

namespace fuzzsession {

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The worker has nothing left to do. Yielding rather than sleeping between looks, so that
// an input costs what its jobs cost; a worker still busy after `seconds` is a hang.
inline bool waitIdle(trevola::OfflineHost& host, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!host.plugin().workerIdle()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Twelve significant digits, as the notes text keeps them: half a unit of the twelfth at most.
inline bool closeTo12Digits(double a, double b) { return std::fabs(a - b) <= 5.0000001e-12 * std::fabs(a); }

// Whether `read` is what a notes text of `written` gives back: the same notes to the twelve
// digits the text keeps; only a note pulled back onto the last beat may move a little more.
inline bool sameThroughText(const ensemble::Phrase& written, const ensemble::Phrase& read) {
    if (written.notes.size() != read.notes.size() || written.numerator != read.numerator ||
        written.denominator != read.denominator || !closeTo12Digits(written.tempo, read.tempo))
        return false;
    for (size_t i = 0; i < written.notes.size(); ++i) {
        const ensemble::Note& a = written.notes[i];
        const ensemble::Note& b = read.notes[i];
        if (a.pitch != b.pitch || a.velocity != b.velocity || a.channel != b.channel || a.id != b.id ||
            a.marked != b.marked || !closeTo12Digits(a.start, b.start))
            return false;
        const bool pulledBack = b.start + b.length == ensemble::kMaxPhraseBeats;
        if (!closeTo12Digits(a.length, b.length) && !(pulledBack && std::fabs(a.length - b.length) <= 3e-9))
            return false;
    }
    return true;
}

// The files a session can name, made once per process in a folder of its own.
struct Files {
    std::string dir;
    std::string drums;       // a drum loop that loads
    std::string melody;      // a melody file that loads, its last note at the last beat
    std::string fuzzedWav;   // written from the fuzz bytes by a step
    std::string fuzzedMid;   // written from the fuzz bytes by a step
    std::string missing;     // never exists
    std::string exported;    // where exports go
    std::string noFolder;    // in a folder that does not exist

    static const Files& get() {
        static Files files = make();
        return files;
    }

private:
    static Files make() {
        char pattern[] = "/tmp/trevola-session.XXXXXX";
        const char* made = mkdtemp(pattern);
        check(made != nullptr, "cannot make the session folder");
        Files f;
        f.dir = made;
        f.drums = f.dir + "/loop.wav";
        f.melody = f.dir + "/melody.mid";
        f.fuzzedWav = f.dir + "/fuzzed.wav";
        f.fuzzedMid = f.dir + "/fuzzed.mid";
        f.missing = f.dir + "/missing.wav";
        f.exported = f.dir + "/out.mid";
        f.noFolder = f.dir + "/none/out.mid";

        // Two seconds at 16 kHz: short enough to read, detect and build in a few milliseconds.
        wavfixture::Format format;
        format.rate = 16000;
        wavfixture::writeFile(f.drums, wavfixture::wav(format, wavfixture::drumPattern(format.rate, 32000)));

        ensemble::Phrase melody;
        const double starts[] = {0.0, 0.5, 1.0, 2.75, 3.5, 255.5};
        uint32_t id = 0;
        for (double start : starts) {
            ensemble::Note n;
            n.start = start;
            n.length = 0.5;
            n.pitch = 60 + int32_t(id);
            n.velocity = 90;
            n.id = id++;
            melody.notes.push_back(n);
        }
        wavfixture::writeFile(f.melody, ensemble::buildMidi(melody, ensemble::kExportAll));
        wavfixture::writeFile(f.fuzzedWav, {});
        wavfixture::writeFile(f.fuzzedMid, {});
        // Removed at exit, after the static copies of these names may be gone.
        static char folder[sizeof pattern];
        std::memcpy(folder, pattern, sizeof pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return f;
    }
};

// Numbers that sit on the edges of the texts' and parameters' ranges.
inline double edgyDouble(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return in.ConsumeIntegralInRange<int>(0, 256 * 960) / 960.0;
    case 1: return 256.0 - in.ConsumeIntegralInRange<int>(1, 4) / 960.0;
    case 2: return 256.0 - std::ldexp(1.0, -in.ConsumeIntegralInRange<int>(1, 52));
    case 3: return std::ldexp(1.0, -in.ConsumeIntegralInRange<int>(1, 1074));
    case 4: return in.ConsumeFloatingPointInRange<double>(0.0, 256.0);
    case 5: return in.ConsumeFloatingPoint<double>();
    case 6: {
        const uint64_t bits = in.ConsumeIntegral<uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 7: return in.ConsumeIntegralInRange<int>(-4, 260);
    case 8: return in.ConsumeIntegralInRange<int>(1, 64) / 3.0;
    default: return in.ConsumeIntegralInRange<int>(0, 1024) / 4.0;
    }
}

inline float edgyFloat(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return in.ConsumeBool() ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 2: return in.ConsumeBool() ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    case 3: return in.ConsumeBool() ? -0.0f : std::numeric_limits<float>::denorm_min();
    case 4: return in.ConsumeFloatingPoint<float>();
    case 5: {
        const uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case 6: return float(in.ConsumeIntegralInRange<int>(-40, 260)) + (in.ConsumeBool() ? 0.5f : 0.0f);
    default: return in.ConsumeFloatingPointInRange<float>(-100.0f, 10000.0f);
    }
}

inline std::string number(double value, bool twelveDigits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", twelveDigits ? 12 : 17, value);
    return buffer;
}

class Session {
public:
    static constexpr uint32_t kMaxFrames = 2048;

    Session(FuzzedDataProvider& in, trevola::OfflineHost& host)
        : in(in), host(host), files(Files::get()), left(kMaxFrames), right(kMaxFrames) {}

    DISTRHO::TrevolaPlugin& plugin() { return host.plugin(); }
    trevola::Workspace& ws() { return host.plugin().workspace(); }

    // A bounded wait: a worker that never goes idle is a hang, not a slow input.
    void waitIdle(const char* when) { check(fuzzsession::waitIdle(host, 5.0), when); }

    void step() {
        switch (in.ConsumeIntegralInRange<int>(0, 17)) {
        case 0: case 1: case 2: case 3: case 4: return setState();
        case 5: case 6: return host.setParameter(in.ConsumeIntegralInRange<uint32_t>(0, ensemble::kParameterCount - 1), edgyFloat(in));
        case 7: return host.loadProgram(in.ConsumeIntegralInRange<uint32_t>(0, DISTRHO::kProgramCount - 1));
        case 8: case 9: return runBlock();
        case 10: return host.isActive() ? host.deactivate() : host.activate();
        case 11: return in.ConsumeBool() ? (void)host.state(pickKey())
                                         : (void)host.parameter(in.ConsumeIntegralInRange<uint32_t>(0, ensemble::kParameterCount - 1));
        case 12: return waitIdle("the worker went idle within 5 s");
        case 13: return setTimePosition();
        case 14: return writeFuzzedFile();
        case 15: return recordPlaying();
        case 16: return typicalUse();
        default: {
            static const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
            if (!host.isActive()) host.setSampleRate(rates[in.ConsumeIntegralInRange<size_t>(0, 5)]);
            return;
        }
        }
    }

private:
    FuzzedDataProvider& in;
    trevola::OfflineHost& host;
    const Files& files;
    std::vector<float> left, right;

    const char* pickKey() {
        // The framework itself refuses an empty key and a null value before the plug-in sees them.
        // "Notes" differs from a key only in a letter's case.
        using namespace ensemble;
        static const char* const keys[] = {kSourceKey, kNotesKey, kLocksKey,     kGenerateKey, kExportKey, kActionKey,
                                           kInfoKey,   kViewKey,  kDrumsKey,     kDrumsViewKey, "Notes",   kHitEditsKey};
        return keys[in.ConsumeIntegralInRange<size_t>(0, sizeof keys / sizeof *keys - 1)];
    }

    // A name of the fuzz bytes' choosing, always inside the session folder.
    std::string pathInFolder(std::string name) {
        for (char& c : name)
            if (c == '/' || c == '\0') c = '_';
        return files.dir + "/x" + name;
    }

    const std::string& pickPath() {
        const std::string* const paths[] = {&files.drums,   &files.melody,   &files.fuzzedWav, &files.fuzzedMid,
                                            &files.missing, &files.exported, &files.dir,       &files.noFolder};
        return *paths[in.ConsumeIntegralInRange<size_t>(0, sizeof paths / sizeof *paths - 1)];
    }

    // Mostly small ids; the edges of the lock list and of the notes now and then.
    uint32_t someId() {
        if (in.ConsumeIntegralInRange<int>(0, 3) != 0) return in.ConsumeIntegralInRange<uint32_t>(0, 16);
        static const uint32_t edges[] = {8191, 8192, 9000, 65535, 65536, 4294967295u};
        return edges[in.ConsumeIntegralInRange<size_t>(0, 5)];
    }

    // One time in sixteen the value out of range, else the one in range.
    int rarely(int outOfRange, int inRange) { return in.ConsumeIntegralInRange<int>(0, 15) == 0 ? outOfRange : inRange; }

    // Positions of the melody: mostly on the grid of the finest step, some at the edges.
    double startValue() {
        const int kind = in.ConsumeIntegralInRange<int>(0, 7);
        if (kind < 5) return in.ConsumeIntegralInRange<int>(0, 255 * 960) / 960.0;
        if (kind == 5) return 256.0 - in.ConsumeIntegralInRange<int>(1, 4) / 960.0;
        return edgyDouble(in);
    }

    double lengthValue() {
        const int kind = in.ConsumeIntegralInRange<int>(0, 7);
        if (kind < 3) return 0.5;
        if (kind < 6) return in.ConsumeIntegralInRange<int>(1, 8 * 960) / 960.0;
        return edgyDouble(in);
    }

    // Mostly a valid notes text, so that the session gets to melodies, locks and proposals;
    // each field is out of range now and then.
    std::string notesValue() {
        const bool twelve = in.ConsumeBool();
        static const double tempos[] = {100.0, ensemble::minTempo(), ensemble::maxTempo(),
                                        ensemble::minTempo() - 0.001, ensemble::maxTempo() + 0.0001, 97.5};
        const double tempo = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? tempos[in.ConsumeIntegralInRange<size_t>(0, 5)]
                                                                       : edgyDouble(in);
        static const int denominators[] = {1, 2, 4, 8, 16, 32};
        std::string text = number(tempo, twelve) + ' ' + std::to_string(rarely(33, in.ConsumeIntegralInRange<int>(1, 32))) +
                           ' ' + std::to_string(rarely(3, denominators[in.ConsumeIntegralInRange<size_t>(0, 5)])) + ' ';
        const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 48);
        text += std::to_string(rarely(int(count) + 1, int(count))) + '\n';
        for (uint32_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
            const double start = startValue();
            const double length = lengthValue();
            text += number(start, twelve) + ' ' + number(length, twelve) + ' ' +
                    std::to_string(rarely(in.ConsumeBool() ? -1 : 128, in.ConsumeIntegralInRange<int>(36, 96))) + ' ' +
                    std::to_string(rarely(in.ConsumeBool() ? 0 : 128, in.ConsumeIntegralInRange<int>(1, 127))) + ' ' +
                    std::to_string(rarely(16, in.ConsumeIntegralInRange<int>(0, 15))) + ' ' +
                    std::to_string(in.ConsumeBool() ? i : someId()) + ' ' +
                    std::to_string(rarely(2, in.ConsumeIntegralInRange<int>(0, 1))) + '\n';
        }
        return text;
    }

    std::string locksValue() {
        std::string text;
        const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 24);
        for (uint32_t i = 0; i < count; ++i) {
            text += std::to_string(someId());
            text += in.ConsumeBool() ? ' ' : '\n';
        }
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) text += "x 3";
        return text;
    }

    // Removals and additions within the loops' few seconds, some on the same hit; now and
    // then one the plug-in refuses.
    std::string hitEditsValue() {
        ensemble::HitEdits edits;
        const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 12);
        for (uint32_t i = 0; i < count; ++i)
            edits.push_back({in.ConsumeBool(), double(in.ConsumeIntegralInRange<uint32_t>(0, 4000000)) / 1e6});
        std::string text = ensemble::textFromHitEdits(edits);
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) text += "+x ";
        return text;
    }

    // Now and then one the plug-in refuses: a mode past the last, or no bar.
    std::string exportValue() {
        const int mode = in.ConsumeIntegralInRange<int>(ensemble::kExportAll, ensemble::kExportMarked + 1);
        const bool noBar = in.ConsumeIntegralInRange<int>(0, 7) == 0;
        std::string text = ensemble::textFromExport({mode, pickPath()});
        if (noBar) text[1] = '/';
        return text;
    }

    std::string actionValue() {
        using ensemble::EditorAction;
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return ensemble::textFromAction({EditorAction::rewind});
        case 1: return ensemble::textFromAction({EditorAction::unlockAll});
        case 2: return ensemble::textFromAction({EditorAction::lockAll});
        case 3: return ensemble::textFromAction({EditorAction::toggleLock, someId()});
        case 4: return ensemble::kToggleLockPrefix + in.ConsumeRandomLengthString(24);
        default: return in.ConsumeRandomLengthString(16);
        }
    }

    void setState() {
        const char* key = pickKey();
        std::string value;
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            value = in.ConsumeRandomLengthString(96);
            // Paths stay inside the session folder: the plug-in reads and writes what they name.
            if (std::strcmp(key, ensemble::kDrumsKey) == 0 || std::strcmp(key, ensemble::kSourceKey) == 0)
                value = pathInFolder(value);
            if (ensemble::ExportRequest request;
                std::strcmp(key, ensemble::kExportKey) == 0 && ensemble::exportFromText(value, request)) {
                request.path = pathInFolder(request.path);
                value = ensemble::textFromExport(request);
            }
            break;
        case 1: value = ""; break;
        default:
            if (std::strcmp(key, ensemble::kNotesKey) == 0) value = notesValue();
            else if (std::strcmp(key, ensemble::kLocksKey) == 0) value = locksValue();
            else if (std::strcmp(key, ensemble::kHitEditsKey) == 0) value = hitEditsValue();
            else if (std::strcmp(key, ensemble::kExportKey) == 0) value = exportValue();
            else if (std::strcmp(key, ensemble::kActionKey) == 0) value = actionValue();
            else if (std::strcmp(key, ensemble::kGenerateKey) == 0) value = "1";
            else value = pickPath();
        }
        host.setState(key, value.c_str());
    }

    void runBlock() {
        const uint32_t frames = in.ConsumeIntegralInRange<uint32_t>(0, kMaxFrames);
        const size_t count = in.ConsumeIntegralInRange<size_t>(0, 8);
        std::vector<DISTRHO::MidiEvent> events(count);
        std::vector<uint8_t> large(16, 0xF0);
        uint32_t frame = 0;
        for (DISTRHO::MidiEvent& e : events) {
            // As hosts hand them over: in time order, inside the block.
            frame = frames == 0 ? 0 : in.ConsumeIntegralInRange<uint32_t>(frame, frames - 1);
            e.frame = frame;
            static const uint8_t statuses[] = {0x90, 0x80, 0xB0, 0x99, 0x9F, 0xE0, 0xF8, 0x00};
            const uint8_t status = in.ConsumeBool() ? statuses[in.ConsumeIntegralInRange<size_t>(0, 7)]
                                                    : in.ConsumeIntegral<uint8_t>();
            e.size = in.ConsumeIntegralInRange<uint32_t>(0, 5);
            e.data[0] = status;
            e.data[1] = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(36, 84) : in.ConsumeIntegral<uint8_t>();
            e.data[2] = in.ConsumeBool() ? (in.ConsumeBool() ? 0 : 100) : in.ConsumeIntegral<uint8_t>();
            e.data[3] = 0;
            if (e.size == 3 && in.ConsumeBool() && (status & 0xF0) == 0xB0) e.data[1] = in.ConsumeBool() ? 120 : 123;
            e.dataExt = e.size > DISTRHO::MidiEvent::kDataSize ? large.data() : nullptr;
            if (frames == 0) e.frame = 0;
        }
        if (frames == 0) events.clear();
        host.run(left.data(), right.data(), frames, events.data(), uint32_t(events.size()));
        for (uint32_t i = 0; i < frames; ++i) check(std::isfinite(left[i]) && std::isfinite(right[i]), "finite output");
    }

    // The road of a typical use, which random steps seldom find: drums, a melody, three
    // proposals, one of them listened to and exported. The worker is not waited for
    // unless the bytes say so, so that requests also meet jobs in flight.
    void typicalUse() {
        host.setState(ensemble::kDrumsKey, files.drums.c_str());
        if (in.ConsumeBool()) waitIdle("the drums load within 5 s");
        if (in.ConsumeBool()) host.setState(ensemble::kSourceKey, files.melody.c_str());
        else host.setState(ensemble::kNotesKey, notesValue().c_str());
        if (in.ConsumeBool()) waitIdle("the melody loads within 5 s");
        host.setState(ensemble::kGenerateKey, "1");
        if (in.ConsumeBool()) waitIdle("the proposals are made within 5 s");
        host.setParameter(ensemble::kVariation, float(in.ConsumeIntegralInRange<int>(0, 3)));
        if (in.ConsumeBool()) host.setParameter(ensemble::kPlay, 1.0f);
        runBlock();
        const int mode = in.ConsumeIntegralInRange<int>(ensemble::kExportAll, ensemble::kExportMarked);
        host.setState(ensemble::kExportKey, ensemble::textFromExport({mode, files.exported}).c_str());
    }

    // The keyboard played while recording: activation switches the recorder off, so it is
    // armed between blocks, as a user does it, and disarmed again now and then.
    void recordPlaying() {
        runBlock();
        host.setParameter(ensemble::kRecord, 1.0f);
        for (int blocks = in.ConsumeIntegralInRange<int>(1, 6); blocks > 0; --blocks) runBlock();
        if (in.ConsumeBool()) {
            host.setParameter(ensemble::kRecord, 0.0f);
            runBlock();
        }
    }

    void setTimePosition() {
        DISTRHO::TimePosition position;
        position.playing = in.ConsumeBool();
        position.frame = in.ConsumeIntegral<uint32_t>();
        position.bbt.valid = in.ConsumeBool();
        position.bbt.bar = 1;
        position.bbt.beat = 1;
        position.bbt.beatsPerBar = 4.0f;
        position.bbt.beatType = 4.0f;
        position.bbt.ticksPerBeat = 1920.0;
        position.bbt.beatsPerMinute = in.ConsumeBool() ? edgyFloat(in) : edgyDouble(in);
        // Where the song is, for a plug-in that follows it: any bar, beat and tick a
        // host could report, a broken one's too.
        if (in.ConsumeBool()) {
            position.bbt.bar = in.ConsumeIntegral<int32_t>();
            position.bbt.beat = in.ConsumeIntegral<int32_t>();
            position.bbt.tick = edgyDouble(in);
            position.bbt.beatsPerBar = edgyFloat(in);
            position.bbt.ticksPerBeat = edgyDouble(in);
        }
        host.setTimePosition(position);
    }

    void writeFuzzedFile() {
        const std::string& path = in.ConsumeBool() ? files.fuzzedWav : files.fuzzedMid;
        const std::vector<uint8_t> consumed = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
        ensemble::Bytes bytes(consumed.begin(), consumed.end());
        // A drum file needs its header to get anywhere: a fixed one, and the bytes as samples.
        if (&path == &files.fuzzedWav && in.ConsumeBool()) {
            wavfixture::Format format;
            format.rate = 16000;
            format.channels = 1;
            bytes = wavfixture::wav(format, bytes);
        }
        wavfixture::writeFile(path, bytes);
    }
};

// The state of the workspace the editor is shown, copied under its lock.
struct Shown {
    ensemble::Phrase phrase;
    ensemble::LockSet locks;
    bool published = false;
    ensemble::Phrase slot;
};

inline Shown shown(trevola::Workspace& ws) {
    std::lock_guard<std::mutex> lock(ws.mutex);
    Shown s;
    s.phrase = ws.phrase;
    s.locks = ws.locks;
    if (const ensemble::ProposalSet* set = ws.published.load()) {
        const int slot = int(ws.params[ensemble::kVariation].load());
        s.published = slot >= 0 && slot < ensemble::kSlotCount;
        if (s.published) s.slot = set->phrases[size_t(slot)];
    }
    return s;
}

// The editor reads the view text it is given, and sees in it what the plug-in holds.
// The worker must be idle, so that the text and the workspace show the same moment.
inline void checkEditorReadsView(DISTRHO::TrevolaPlugin& plugin) {
    trevola::editor::EditorState editor;
    trevola::editor::parseViewText(editor, plugin.viewText());
    check(editor.statusLine != trevola::editor::kViewUnreadable, "the editor reads the view");
    const Shown s = shown(plugin.workspace());
    check(sameThroughText(s.phrase, editor.originalPhrase), "the view shows the melody");
    if (s.locks.size() <= ensemble::kMaxNotes) check(editor.lockedIds == s.locks, "the view shows the locks");
    if (s.published) check(sameThroughText(s.slot, editor.resultPhrase), "the view shows the proposal");
    else check(editor.resultPhrase.notes.empty(), "the view shows no proposal");
}

}  // namespace fuzzsession
