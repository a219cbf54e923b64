// `ostinaro notes` on small generated melody files.
#include <gtest/gtest.h>

#include "ostinaro_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace ostinaro::testing;

// Each test runs in its own process, maybe beside the others: the process id keeps files apart.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "notes_command_test_" + std::to_string(getpid()) + "_" + name;
}

Outcome runNotes(const std::string& args) { return runOstinaro("notes " + args, tempPath("run")); }

std::string writeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string path = tempPath(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::vector<unsigned char> smf(const std::vector<unsigned char>& events) {
    const size_t n = events.size();
    const unsigned char head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
                                  uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    // Sized once and filled: GCC 12 warns of an out-of-bounds copy, wrongly, when a vector
    // built from a list grows by an insert.
    std::vector<unsigned char> f(sizeof head + n);
    std::copy(events.begin(), events.end(), std::copy(std::begin(head), std::end(head), f.begin()));
    return f;
}

TEST(NotesCommand, PrintsTheNotesTextAndTheNotice) {
    // 300 BPM stays 300: no clamp to the plug-in's tempo range here. A 6/8 time signature, a
    // pitch bend, a melodic note of 1.5 beats and a drum note.
    const std::string path = writeFile(
        "melody.mid", smf({0x00, 0xFF, 0x51, 3, 0x03, 0x0D, 0x40,  0x00, 0xFF, 0x58, 4, 6, 3, 24, 8,
                           0x00, 0xE0, 0x00, 0x40,  0x30, 0x91, 67, 99,  0x00, 0x99, 42, 80,
                           0x81, 0x10, 0x81, 67, 0,  0x00, 0x89, 42, 0,  0x00, 0xFF, 0x2F, 0}));
    const Outcome r = runNotes("'" + path + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "300 6 8 1\n"
              "0.5 1.5 67 99 1 0 0\n"
              "NOTICE Solo notas: se omiten pedal, CC, bend, programas y SysEx. Bateria del canal 10 omitida. \n");
    EXPECT_EQ(r.err, "");

    // A clean file has the NOTICE line alone.
    const std::string clean = writeFile("clean.mid", smf({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}));
    const Outcome c = runNotes("'" + clean + "'");
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, "100 4 4 1\n0 1 60 100 0 0 0\nNOTICE \n");
    std::remove(path.c_str());
    std::remove(clean.c_str());
}

TEST(NotesCommand, RefusalGoesToStandardErrorWithStatusOne) {
    const std::string wav = writeFile("drums.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    const Outcome r = runNotes("'" + wav + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Selecciona un archivo MIDI .mid, no WAV ni un proyecto del DAW.\n");
    std::remove(wav.c_str());

    const Outcome missing = runNotes("'" + tempPath("missing.mid") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "No se pudo abrir el MIDI.\n");

    EXPECT_EQ(runNotes("").status, 2);
}

}  // namespace
