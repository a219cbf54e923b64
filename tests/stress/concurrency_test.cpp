// Every kind of thread at once, for a few seconds: state commands from two threads,
// parameter changes, the editor's text builders, an audio thread calling `run`
// continuously, and the worker importing, generating and exporting meanwhile.
// Built with ThreadSanitizer in CI, so a data race fails the run; here we also
// check that no melody is lost or corrupted and every status text is a real one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../plugin/plugin_files.hpp"
#include "../plugin/plugin_fixture.hpp"
#include "ensemble/texts/notes_text.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;

// Accepts a status that equals one of the fixed messages or begins with one of the prefixes.
// Whatever follows a prefix is not checked, because those messages go on with text that varies.
// The empty string is accepted too. A new or reworded status has to be added here, or the editor
// thread below counts it as bad.
bool knownStatusText(const std::string& text) {
    static const std::set<std::string> exact = {
        "",
        "Proyecto recuperado. Revisa drums y tempo antes de generar.",
        "MIDI exportado. Arrastralo a tu instrumento en el DAW.",
        "Importa o graba notas antes de generar.",
        "Carga un WAV de drums antes de generar.",
        "Genera de nuevo antes de exportar la propuesta.",
        "Elige otro nombre para conservar el MIDI original.",
        "No hay golpes dentro del loop elegido. Revisa COMPASES y DESFASE.",
        "Bloqueos no validos.",
        "Ediciones de golpes no validas.",
        "Estado MIDI no valido.",
        "Nota de estado no valida.",
        "No se recibieron notas MIDI. Usa un controlador o importa .mid.",
    };
    const char* prefixes[] = {"Drums listos: ", "Melodia lista. Carga drums y pulsa GENERAR. ",
                              "Melodia lista. Pulsa GENERAR. ",
                              "Proyecto recuperado sin drums: ",
                              "Tres propuestas ritmicas listas. Las alturas se conservan. Compara con Original. "};
    if (exact.count(text)) return true;
    for (const char* p : prefixes)
        if (text.compare(0, std::string(p).size(), p) == 0) return true;
    return false;
}

// Five threads drive one host for four seconds: two send commands, one moves parameters, one reads
// texts as the editor would, and one runs audio. They share only the host, the stop flag, the
// counters and strings or phrases that nobody changes after setup.
TEST(Concurrency, EveryThreadAtOnce) {
    // Declared before the host and so destroyed after it, which keeps the directory object alive
    // as long as anything in the host may read or write its paths.
    ScratchDir dir;
    const Phrase fromFile = fourNotes(120);
    const Phrase fromText = melody({{0.5, 0.5, 67, 100, 1, 0, 0}, {1.5, 2.0, 69, 80, 1, 1, 1}}, 90);
    const std::string song = writeMelody(dir.file("song.mid"), fromFile);
    const std::string drums = writeBeatLoop(dir.file("beat.wav"));
    const std::string late = writeClicks(dir.file("late.wav"), 8.0, {4.0, 5.0});
    const std::string notes = textFromPhrase(fromText);
    const std::string exportPath = dir.file("out.mid");

    OfflineHost host(48000.0, 256);
    host.activate();
    std::atomic<bool> stop{false};
    std::atomic<int> badTexts{0}, badViews{0};
    std::vector<std::thread> threads;

    // Each caller passes its own seed, so the two command threads draw different sequences. Each
    // sequence is the same on every run, but how the threads interleave is not.
    auto commands = [&](unsigned seed) {
        std::mt19937 rng(seed);
        // Usable values are mixed with malformed ones, so error paths run alongside normal work.
        // One export aims at `song`, the very file that `source` imports: if that overwrote it
        // with other notes, a later import would no longer match `fromFile` in the final check.
        const std::vector<std::pair<const char*, std::string>> menu = {
            {"source", song},          {"notes", notes},        {"notes", "100 4 4 1\nbad"},
            {"drums", drums},          {"drums", late},         {"drums", ""},
            {"locks", "0 1 2"},        {"locks", "9999"},       {"generate", "1"},
            {"export", "0|" + exportPath}, {"export", "0|" + song}, {"action", "lock:1"},
            {"action", "lockall"},     {"action", "unlock"},    {"action", "start"},
            {"action", "lock:zz"},     {"hitedits", "-0.500000 +0.250000 "}, {"hitedits", ""},
            {"hitedits", "+x"},
        };
        while (!stop.load()) {
            const auto& [key, value] = menu[rng() % menu.size()];
            host.setState(key, value.c_str());
            host.state(rng() % 2 ? "notes" : "locks");
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        }
    };
    threads.emplace_back(commands, 1u);
    threads.emplace_back(commands, 2u);

    threads.emplace_back([&] {
        std::mt19937 rng(3);
        const uint32_t indices[] = {kStrength, kTempo, kVariation, kPlay, kRecord, kBars, kSeed, kLoop, kSound};
        while (!stop.load()) {
            // The 9 is the length of `indices` and must change with it.
            const uint32_t index = indices[rng() % 9];
            // The remainder runs from 0 to 99, so dividing by 99 reaches both ends of the range.
            // For a parameter from 0 to 1, a draw of 0 gives 0, 99 gives 1 and 49 gives about
            // 0.495, so switches receive fractions as well.
            host.setParameter(index, kParameters[index].min +
                                         (kParameters[index].max - kParameters[index].min) * (rng() % 100) / 99.0f);
            host.parameter(rng() % kParameterCount);
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 1000));
        }
    });

    // The editor's idle refresh.
    threads.emplace_back([&] {
        while (!stop.load()) {
            const std::string info = host.plugin().infoText();
            // Nine fields, each ended by a space, come before the status. Each pass moves `at`
            // just beyond the next space, and after the ninth the rest is taken whole, since the
            // status contains spaces itself.
            size_t field = 0, at = 0;
            while (field < 9 && at != std::string::npos) at = info.find(' ', at) + 1, ++field;
            if (at == std::string::npos || !knownStatusText(info.substr(at))) {
                ADD_FAILURE() << "status text: " << info;
                badTexts.fetch_add(1);
            }
            const std::string view = host.plugin().viewText();
            // An exception leaving a thread's function would end the whole process, so a melody
            // that fails to parse is counted here and judged after the join.
            try {
                phraseFromText(view.substr(0, view.find("LOCKS ")));
            } catch (const std::exception&) {
                badViews.fetch_add(1);
            }
            // The result is dropped: the call is there to read the drums while other threads
            // replace them.
            host.plugin().drumsText();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    // The audio thread, with a keyboard playing along.
    threads.emplace_back([&] {
        std::vector<float> left(256), right(256);
        uint32_t count = 0;
        while (!stop.load()) {
            // A note is pressed at frame 10 and released at frame 200 of the same 256-frame block,
            // so none stays held between blocks. Copying the first event gives the release the
            // same pitch. Only blocks whose count divides by 3 pass the events on, so the pitches
            // heard are 48, 51, 54 and so on up to 69.
            DISTRHO::MidiEvent events[2] = {};
            events[0].frame = 10;
            events[0].size = 3;
            events[0].data[0] = 0x90;
            events[0].data[1] = static_cast<uint8_t>(48 + count % 24);
            events[0].data[2] = 100;
            events[1] = events[0];
            events[1].frame = 200;
            events[1].data[0] = 0x80;
            host.run(left.data(), right.data(), 256, events, count % 3 == 0 ? 2 : 0);
            ++count;
        }
    });

    std::this_thread::sleep_for(std::chrono::seconds(4));
    stop.store(true);
    // All threads are joined before waiting for idle, so no new command can arrive during the
    // wait. It also comes before the ASSERT, which returns from the test on failure: destroying a
    // thread that is still joinable would terminate the process.
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(host.waitIdle(60.0));

    EXPECT_EQ(badTexts.load(), 0);
    EXPECT_EQ(badViews.load(), 0);
    // Whatever won, the melody is one of those given, whole, or a capture of the keyboard.
    const Phrase now = phraseFromText(host.state("notes"));
    // An empty melody starts as not captured and is accepted by its own clause below. The pitch
    // range 48 to 71 and the velocity 100 mirror what the audio thread sends and must change with
    // it.
    bool captured = !now.notes.empty();
    for (const Note& n : now.notes) captured = captured && n.pitch >= 48 && n.pitch < 72 && n.velocity == 100;
    EXPECT_TRUE(now.notes.empty() || now.notes == fromFile.notes || now.notes == fromText.notes || captured)
        << host.state("notes");
}

}  // namespace
}  // namespace trevola::testing
