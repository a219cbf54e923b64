// `ostinaro render`: a preview through the real plug-in, the length of one pass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "ostinaro_runner.hpp"
#include "tests/wav_fixture.hpp"

namespace {

using namespace ostinaro::testing;

class RenderCommand : public ::testing::Test {
protected:
    std::string dir = ::testing::TempDir() + "render_command_test_" + std::to_string(getpid());
    void SetUp() override {
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        // Four notes, one a beat, then a rest: four beats in all.
        std::ofstream(path("melody.txt")) << "100 4 4 3\n0 1 60 100 0 0 0\n1 1 64 100 0 1 0\n2 1 67 100 0 2 0\n";
        const wavfixture::Format format{1, 2, 48000, 16, false};
        wavfixture::writeFile(path("drums.wav"), wavfixture::wav(format, wavfixture::drumPattern(48000, 2 * 48000)));
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    Outcome render(const std::string& args) { return runOstinaro("render " + args, path("run")); }

    // The frames and peak of a float stereo preview, after checking its header: an IEEE
    // float fmt chunk carries its extension size and a fact chunk counts the frames.
    void readPreview(const std::string& file, size_t& frames, float& peak) {
        const std::string bytes = slurp(file);
        ASSERT_GE(bytes.size(), 58u);
        auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
        auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(u32(4), bytes.size() - 8);
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(16), 18u);
        EXPECT_EQ(u16(20), 3);  // IEEE float
        EXPECT_EQ(u16(22), 2);
        EXPECT_EQ(u32(24), 48000u);
        EXPECT_EQ(u32(28), 48000u * 8);
        EXPECT_EQ(u16(32), 8);
        EXPECT_EQ(u16(34), 32);
        EXPECT_EQ(u16(36), 0);  // no extension follows
        EXPECT_EQ(bytes.substr(38, 4), "fact");
        EXPECT_EQ(u32(42), 4u);
        EXPECT_EQ(bytes.substr(50, 4), "data");
        ASSERT_EQ(u32(54), bytes.size() - 58);
        frames = (bytes.size() - 58) / 8;
        EXPECT_EQ(u32(46), frames);
        peak = 0.0f;
        for (size_t i = 58; i + 4 <= bytes.size(); i += 4) {
            float v;
            std::memcpy(&v, bytes.data() + i, 4);
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
    }
};

TEST_F(RenderCommand, OnePassOfTheMelodyInWholeBlocks) {
    const Outcome r = render("--notes '" + path("melody.txt") + "' --param tempo=120 --block 256 --out '" +
                             path("preview.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t frames = 0;
    float peak = 0.0f;
    readPreview(path("preview.wav"), frames, peak);
    EXPECT_EQ(frames % 256, 0u);
    // Four beats at 120 BPM are two seconds; the pass ends a little after the phrase.
    EXPECT_GE(frames, 2u * 48000u);
    EXPECT_LT(frames, 2u * 48000u + 48000u / 2);
    EXPECT_GT(peak, 0.01f);
    // The final info text: a restored melody without drums, proposals pending, 3 notes.
    EXPECT_EQ(r.out.substr(0, 6), "1 1 3 ") << r.out;
    EXPECT_EQ(r.out.back(), '\n');
}

TEST_F(RenderCommand, ProposalsWithDrumsAreCurrent) {
    const Outcome r = render("--notes '" + path("melody.txt") + "' --drums '" + path("drums.wav") +
                             "' --variation 3 --locks '1' --out '" + path("p3.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t frames = 0;
    float peak = 0.0f;
    readPreview(path("p3.wav"), frames, peak);
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(r.out.substr(0, 4), "3 0 ") << "proposals current, not pending: " << r.out;
}

// The user's paths are relative to the folder the tool runs in; the plug-in, which
// takes only absolute paths from its states, is handed them whole.
TEST_F(RenderCommand, RelativePathsAreTheUsersFolders) {
    std::ofstream(path("song.mid"), std::ios::binary)
        << slurp(TREVOLA_SOURCE_DIR "/examples/melody.mid");
    const Outcome r = runOstinaro("render --melody song.mid --drums drums.wav --variation 1 --out p1.wav",
                                  path("run"), ("cd '" + dir + "' && ").c_str());
    ASSERT_EQ(r.status, 0) << r.err;
    size_t frames = 0;
    float peak = 0.0f;
    readPreview(path("p1.wav"), frames, peak);
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(r.out.substr(0, 4), "3 0 ") << "drums loaded and proposals current: " << r.out;
}

// Another program's reader takes the preview as it is, without a warning about its header.
TEST_F(RenderCommand, PreviewIsAStandardFloatWavForOtherReaders) {
    if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed (scripts/setup installs it)";
    const Outcome r = render("--notes '" + path("melody.txt") + "' --param tempo=120 --out '" + path("p.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t frames = 0;
    float peak = 0.0f;
    readPreview(path("p.wav"), frames, peak);
    const Outcome info = runShell("soxi '" + path("p.wav") + "'", path("soxi"));
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find("Sample Encoding: 32-bit Floating Point PCM"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Channels       : 2"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Sample Rate    : 48000"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(" = " + std::to_string(frames) + " samples"), std::string::npos) << info.out;
    // Decoding the whole file: sox warns on standard error about headers it has to guess.
    const Outcome decoded = runShell("sox '" + path("p.wav") + "' -n stat", path("sox"));
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.err.find("header"), std::string::npos) << decoded.err;
    const size_t read = decoded.err.find("Samples read:");
    ASSERT_NE(read, std::string::npos) << decoded.err;
    EXPECT_EQ(std::stoul(decoded.err.substr(read + 13)), 2 * frames);
}

// The tempo a preview is played at is said: the drums' grid depends on it.
TEST_F(RenderCommand, SaysTheTempoItPlayedAt) {
    Outcome r = render("--notes '" + path("melody.txt") + "' --drums '" + path("drums.wav") +
                       "' --param tempo=120 --out '" + path("t.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // Then the line printed on standard output, each number named.
    EXPECT_EQ(r.err,
              "ostinaro: tempo 120 BPM; the 2.000 s drum loop is 1.00 bars of 4 beats at it\n"
              "ostinaro: the plug-in's info line above: status 3 (proposals ready), proposals current, 3 notes, "
              "position 100, mode 0, bars 0, tempo 120, record 0, play 0; then its status text\n");
    r = render("--notes '" + path("melody.txt") + "' --drums '" + path("drums.wav") + "' --out '" + path("t.wav") + "'");
    EXPECT_EQ(r.err.substr(0, 32), "ostinaro: tempo 100 BPM (not giv") << r.err;
}

TEST_F(RenderCommand, RefusalsAndUsageErrors) {
    std::ofstream(path("bad.txt")) << "100 4 3 0\n";
    Outcome r = render("--notes '" + path("bad.txt") + "' --out '" + path("x.wav") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Estado MIDI no valido.\n");
    EXPECT_NE(access(path("x.wav").c_str(), F_OK), 0);

    r = render("--notes '" + path("melody.txt") + "' --locks 65536 --out '" + path("x.wav") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Bloqueos no validos.\n");

    for (const std::string& args : {std::string("--notes a.txt --variation 1 --out x.wav"),
                                    std::string("--notes a.txt --melody b.mid --out x.wav"),
                                    std::string("--notes a.txt"), std::string("--notes a.txt --param nope=1 --out x.wav"),
                                    std::string("--notes a.txt --param tempo=fast --out x.wav"),
                                    std::string("--notes a.txt --out x.wav --block")}) {
        r = render(args);
        EXPECT_EQ(r.status, 2) << args;
    }
}

}  // namespace
