// The readers of user files open only regular files: nothing the user can pick may make
// them wait, and anything that is not a file gets the reader's open message.
#include "ensemble/files/regular_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ensemble/drums/drum_wav_reader.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/midi/midi_writer.hpp"
#include "tests/ensemble/refusal.hpp"
#include "tests/named_pipe.hpp"
#include "tests/wav_fixture.hpp"

namespace ensemble {
namespace {

using ensemble::testing::refusalOf;
using pipefixture::NamedPipe;

// Long enough for a slow machine; a reader stuck on a pipe would otherwise hang the whole run.
constexpr std::chrono::seconds kDeadline{5};

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/regular_file_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

// Pairs a reader with the message it must give when it can't open a path, so each refusal test
// runs over both readers.
struct Reader {
    const char* name;
    std::function<void(const std::string&)> read;
    const char* cannotOpen;
};

const Reader kReaders[] = {
    {"WAV", [](const std::string& p) { readDrumWav(p); }, "No se pudo abrir el WAV. Localiza el archivo de nuevo."},
    {"MIDI", [](const std::string& p) { readMidiFile(p); }, "No se pudo abrir el MIDI."},
};

// Opening a pipe for reading in the ordinary way blocks until someone opens it for writing. The
// link shows that the check applies to the target and not just to the name given.
TEST_F(RegularFile, ANamedPipeIsRefusedAtOnceEvenThroughALink) {
    const NamedPipe pipe(dir + "/loop.wav");
    ASSERT_TRUE(pipe.made());
    const std::string link = dir + "/link.mid";
    ASSERT_EQ(symlink(pipe.path().c_str(), link.c_str()), 0);
    for (const Reader& reader : kReaders) {
        for (const std::string& path : {pipe.path(), link}) {
            // A starting value that matches no message, so a reader that doesn't finish can't pass
            // the check below.
            std::string refusal = "not read";
            EXPECT_TRUE(pipefixture::returnsWithin(kDeadline, pipe, [&] {
                refusal = refusalOf([&] { reader.read(path); });
            })) << reader.name << " reader waits on " << path;
            EXPECT_EQ(refusal, reader.cannotOpen) << reader.name << " " << path;
        }
    }
}

TEST_F(RegularFile, FoldersAndDevicesGetTheOpenMessage) {
    for (const Reader& reader : kReaders) {
        // /dev/null reads as empty and /dev/zero has no end, so the refusal has to come from the
        // kind of file, before its content matters.
        for (const std::string& path : {dir, std::string("/dev/null"), std::string("/dev/zero")})
            EXPECT_EQ(refusalOf([&] { reader.read(path); }), reader.cannotOpen) << reader.name << " " << path;
    }
}

TEST_F(RegularFile, ALinkToAFileIsReadAsTheFile) {
    Phrase phrase;
    phrase.notes.push_back({0.0, 1.0, 60, 100, 0, 0, 0});
    const Bytes midi = buildMidi(phrase, 0);
    wavfixture::writeFile(dir + "/song.mid", midi);
    // The target is relative, so it is resolved from the link's own folder and not from the
    // working directory.
    ASSERT_EQ(symlink("song.mid", (dir + "/link.mid").c_str()), 0);
    EXPECT_EQ(readMidiFile(dir + "/link.mid"), midi);

    // 48,000 zero bytes are 12,000 stereo frames of 16 bits, a quarter second at 48 kHz.
    const Bytes wav = wavfixture::wav({1, 2, 48000, 16}, Bytes(48000, 0));
    wavfixture::writeFile(dir + "/beat.wav", wav);
    ASSERT_EQ(symlink("beat.wav", (dir + "/link.wav").c_str()), 0);
    EXPECT_EQ(readDrumWav(dir + "/link.wav").samples, readDrumWavBytes(wav.data(), wav.size()).samples);
}

TEST_F(RegularFile, TheOpenedFileIsReadableFromItsStart) {
    wavfixture::writeFile(dir + "/text", Bytes{'a', 'b', 'c'});
    const FileDescriptor file = openRegularFile(dir + "/text", "refused");
    // One byte more than the file holds: asking for 4 and getting 3 shows that the whole file was
    // ahead, and the zero left over ends the string for the comparison.
    char got[4] = {};
    EXPECT_EQ(::read(file.get(), got, 4), 3);
    EXPECT_STREQ(got, "abc");
    // The caller's text is the refusal, which is how each reader gets its own message.
    EXPECT_EQ(refusalOf([&] { openRegularFile(dir + "/missing", "refused"); }), "refused");
    EXPECT_EQ(refusalOf([&] { openRegularFile(dir, "refused"); }), "refused");
}

}  // namespace
}  // namespace ensemble
