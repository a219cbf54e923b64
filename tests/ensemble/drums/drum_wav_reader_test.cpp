/*
 * Checks the WAV reader for exact samples and exact refusal texts. Most tests build a file in
 * memory with wavfixture, hand it to the reader through readBytes or bytesRefusal, and compare the
 * result with no tolerance. The expected samples come from plainDecode, a slow decoder written
 * separately from the reader, or from values worked out by hand. An accepted file shows as an
 * empty refusal text. The tests that need a real path use the DrumWavFile fixture, which keeps its
 * files in a temporary directory and deletes them after each test.
 */
#include "ensemble/drums/drum_wav_reader.hpp"

#include <gtest/gtest.h>

#include "tests/ensemble/refusal.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/wav_fixture.hpp"

namespace ensemble {
namespace {

using ensemble::testing::kAccepted;
using ensemble::testing::refusalOf;

using wavfixture::chunk;
using wavfixture::Format;
using wavfixture::riff;

// The tests compare these texts whole, so a change of wording in the reader must be repeated here.
// Which text comes back also shows which check refused the file.
const char* const kCannotOpen = "No se pudo abrir el WAV. Localiza el archivo de nuevo.";
const char* const kBadSize = "WAV vacio o mayor de 64 MB.";
const char* const kNotWav = "Importa un archivo WAV PCM o float; no MP3.";
const char* const kTruncated = "WAV incompleto o danado.";
const char* const kUnsupported = "WAV no admitido: mono/estereo, 16-96 kHz, PCM 16/24/32 o float.";
const char* const kBadLength = "Usa drums entre 0.25 y 60 segundos.";
const char* const kBadValues = "El WAV contiene valores invalidos o nivel extremo.";

Audio readBytes(const Bytes& b) { return readDrumWavBytes(b.data(), b.size()); }

std::string bytesRefusal(const Bytes& b) {
    return refusalOf([&] { readBytes(b); });
}

// Decodes sample by sample, the plain way: what the reader must give for `data`.
std::vector<float> plainDecode(const Format& f, const Bytes& data) {
    // Bytes per sample. The division drops a trailing partial frame, so the loop below stays
    // inside `data`.
    const size_t width = f.bits / 8, frames = data.size() / (width * f.channels);
    std::vector<float> out;
    for (size_t i = 0; i < frames; ++i) {
        for (int side = 0; side < 2; ++side) {
            // Output is stereo for either channel count: a mono frame is read twice, once per
            // side. In 16-bit stereo, frame 2, right side starts at byte (2 * 2 + 1) * 2 = 10.
            const uint8_t* p = data.data() + (i * f.channels + (f.channels == 2 ? side : 0)) * width;
            double v;
            if (f.tag == 3 && f.bits == 32) {
                float x;
                std::memcpy(&x, p, 4);
                v = x;
            } else if (f.tag == 3) {
                std::memcpy(&v, p, 8);
            } else {
                int64_t x = 0;
                // Builds the little-endian value in 64 bits, so that even a 32-bit sample stays
                // positive until its sign is handled on the next line.
                for (size_t b = 0; b < width; ++b) x |= int64_t(p[b]) << (8 * b);
                // If the top bit is set, subtracts the full range to get the negative value. The
                // 24-bit bytes 00 00 80 give 8388608, less 16777216 is -8388608, and the division
                // by 2^23 makes it -1.0.
                if (x >> (8 * width - 1)) x -= int64_t(1) << (8 * width);
                v = double(x) / std::ldexp(1.0, int(8 * width - 1));
            }
            // The only narrowing for integers and doubles, so they are rounded once. The reader
            // has to round the same way to pass the exact comparisons.
            out.push_back(float(v));
        }
    }
    return out;
}

// Floats go up to 7.9 to cover values beyond full scale while staying under the reader's limit of
// 8. The generator is passed by reference, so successive calls give different data that is still
// the same on every run.
Bytes randomData(const Format& f, size_t frames, std::mt19937& rng) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> values(frames * f.channels);
    for (double& v : values) v = value(rng) * (f.tag == 3 ? 7.9 : 1.0);
    return wavfixture::encode(f, values);
}

// Fields are tag (1 integer, 3 float), channels, rate and bits. At 16 kHz, the lowest rate
// accepted, 4000 frames are exactly the quarter second the reader demands, which keeps the files
// small.
const Format kAllFormats[] = {
    {1, 1, 16000, 16}, {1, 2, 16000, 16}, {1, 1, 16000, 24}, {1, 2, 16000, 24}, {1, 1, 16000, 32},
    {1, 2, 16000, 32}, {3, 1, 16000, 32}, {3, 2, 16000, 32}, {3, 1, 16000, 64}, {3, 2, 16000, 64},
};

std::string describe(const Format& f) {
    return std::string(f.tag == 3 ? "float" : "pcm") + std::to_string(f.bits) + (f.channels == 1 ? " mono" : " stereo") +
           (f.extensible ? " extensible" : "");
}

// Every format, with data starting right after the format chunk or far behind other
// chunks (the decoding works in the file's own buffer, so where the data lies matters).
TEST(DrumWavReader, DecodesEveryFormatWhereverTheDataLies) {
    std::mt19937 rng(7);
    // Zero means no extra chunk. The odd sizes also bring in a pad byte: one byte of junk takes 8
    // + 1 + 1 = 10 bytes and moves the samples from byte 44 to byte 54.
    const size_t junkSizes[] = {0, 1, 4001, 100000};
    for (const Format& f : kAllFormats) {
        for (size_t junk : junkSizes) {
            // Varies the length with the junk: 4000, 4001, 4004 and 4005 frames, so a decoder
            // working in blocks also has to handle leftovers at the end.
            const size_t frames = 4000 + junk % 7;
            const Bytes data = randomData(f, frames, rng);
            std::vector<Bytes> chunks = {wavfixture::fmtChunk(f)};
            if (junk) chunks.push_back(chunk("JUNK", Bytes(junk, 0xEE)));
            chunks.push_back(chunk("data", data));
            const Audio audio = readBytes(riff(chunks));
            EXPECT_EQ(audio.sampleRate, 16000u);
            // ASSERT ends the test at the first differing format, since each failure would print
            // two vectors of thousands of values.
            ASSERT_EQ(std::vector<float>(audio.samples.begin(), audio.samples.end()), plainDecode(f, data)) << describe(f) << " after " << junk << " bytes";
        }
    }
}

TEST(DrumWavReader, AcceptsTheLayoutsOfRealFiles) {
    std::mt19937 rng(11);
    const Format pcm16{1, 2, 16000, 16}, pcm24mono{1, 1, 16000, 24};
    const Bytes data = randomData(pcm16, 4000, rng), other = randomData(pcm16, 4000, rng);
    const Bytes oddData = randomData(pcm24mono, 4001, rng);  // 12003 bytes, no pad at the end
    // The inner text has a declared size of 3 and one pad byte, which makes the chunk's data 16
    // bytes long.
    const Bytes list = chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'x', 'y', 0, 0});
    struct Case {
        const char* name;
        Bytes file;
        Format format;
        // Points at the chunk whose samples must come out. In the case with two data chunks this
        // tells which of them was used.
        const Bytes* data;
    } cases[] = {
        {"list after data", riff({wavfixture::fmtChunk(pcm16), chunk("data", data), list}), pcm16, &data},
        {"odd chunk with its pad byte",
         riff({chunk("bext", Bytes(3, 1)), wavfixture::fmtChunk(pcm16), chunk("data", data)}), pcm16, &data},
        {"fmt after data", riff({chunk("data", data), wavfixture::fmtChunk(pcm16)}), pcm16, &data},
        {"a later data chunk replaces an earlier one",
         riff({wavfixture::fmtChunk(pcm16), chunk("data", other), chunk("data", data)}), pcm16, &data},
        {"odd data at the end without its pad byte",
         riff({wavfixture::fmtChunk(pcm24mono), chunk("data", oddData, false)}), pcm24mono, &oddData},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytesRefusal(c.file), "") << c.name;
        const Audio audio = readBytes(c.file);
        EXPECT_EQ(std::vector<float>(audio.samples.begin(), audio.samples.end()), plainDecode(c.format, *c.data)) << c.name;
    }
}

// The same sample bytes are wrapped twice with only the header form changed, so any difference in
// the audio comes from how the header is read. A quarter second of frames is the shortest length
// accepted.
TEST(DrumWavReader, ExtensibleFilesReadLikeTheirPlainForms) {
    std::mt19937 rng(3);
    for (Format f : {Format{1, 2, 44100, 24}, Format{3, 2, 44100, 32}, Format{1, 1, 48000, 16}}) {
        const Bytes data = randomData(f, f.rate / 4, rng);
        const Audio plain = readBytes(wavfixture::wav(f, data));
        f.extensible = true;
        const Audio extensible = readBytes(wavfixture::wav(f, data));
        EXPECT_EQ(extensible.sampleRate, plain.sampleRate) << describe(f);
        EXPECT_EQ(extensible.samples, plain.samples) << describe(f);
    }
}

TEST(DrumWavReader, IntegerFullScaleMapsToOneAndFloatsPassUnchanged) {
    // Repeats one frame until the file is a quarter second long, as a single frame would be
    // refused for its length, then checks both sides of the first frame.
    auto frame = [](const Format& f, const Bytes& first, float left, float right) {
        Bytes data;
        for (size_t i = 0; i < f.rate / 4; ++i) data.insert(data.end(), first.begin(), first.end());
        const Audio a = readBytes(wavfixture::wav(f, data));
        EXPECT_EQ(a.samples[0], left) << describe(f);
        EXPECT_EQ(a.samples[1], right) << describe(f);
    };
    // Integers are divided by 2^(bits - 1), so the range is lopsided: the lowest value gives
    // exactly -1, the highest stays one step below 1.
    frame({1, 1, 16000, 24}, {0x00, 0x00, 0x80}, -1.0f, -1.0f);
    frame({1, 1, 16000, 24}, {0xFF, 0xFF, 0x7F}, float(8388607.0 / 8388608.0), float(8388607.0 / 8388608.0));
    frame({1, 2, 16000, 16}, {0xFF, 0x7F, 0x00, 0x80}, 32767.0f / 32768.0f, -1.0f);
    // The right sample is the integer 1, which gives 2^-31. A reader that dropped the low bits of
    // 32-bit samples would return 0 here.
    frame({1, 2, 16000, 32}, {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00}, -1.0f, float(0x1p-31));
    Bytes peak(8);
    const float four = 4.0f, minusEight = -8.0f;
    std::memcpy(peak.data(), &four, 4);
    std::memcpy(peak.data() + 4, &minusEight, 4);
    // Floats beyond full scale must be neither clamped nor rescaled, and a magnitude of exactly 8
    // is still accepted.
    frame({3, 2, 16000, 32}, peak, 4.0f, -8.0f);
    Bytes eight(8);
    const double e = 8.0;
    std::memcpy(eight.data(), &e, 8);
    frame({3, 1, 16000, 64}, eight, 8.0f, 8.0f);
}

TEST(DrumWavReader, LengthLimitsAt48kHz) {
    const Format f{1, 1, 48000, 16};
    struct Case {
        // Both limits are inclusive: 0.25 * 48000 = 12000 and 60 * 48000 = 2880000 frames pass,
        // and one frame outside either is refused.
        size_t frames;
        const char* message;
    } cases[] = {{11999, kBadLength}, {12000, ""}, {2880000, ""}, {2880001, kBadLength}};
    for (const Case& c : cases) {
        const Bytes file = wavfixture::wav(f, Bytes(c.frames * 2, 0x01));
        EXPECT_EQ(bytesRefusal(file), c.message) << c.frames << " frames";
        if (!*c.message) {
            EXPECT_EQ(readBytes(file).frames(), c.frames);
        }
    }
}

// A file of one format whose fmt fields are then changed at `offset` (from the
// start of the fmt chunk's data) to `value` of `width` bytes.
Bytes patchedFmt(const Format& f, size_t frames, size_t offset, uint32_t value, size_t width) {
    Bytes file = wavfixture::wav(f, Bytes(frames * wavfixture::blockAlign(f), 0));
    // The fmt data starts at byte 20, after the 12-byte RIFF header and the 8-byte chunk header,
    // which holds only while fmt is the first chunk. The value is written low byte first: 20 at
    // offset 14 with width 2 sets byte 34 to 20 and byte 35 to 0.
    for (size_t i = 0; i < width; ++i) file[20 + offset + i] = uint8_t(value >> (8 * i));
    return file;
}

Bytes floatFileWith(const Format& f, double odd) {
    std::vector<double> values(f.rate / 4 * f.channels, 0.25);
    // Places the odd value just past the middle. For 16 kHz stereo that is index 4001, the right
    // side of frame 2000, so checking only the left side or the start of the file would miss it.
    values[values.size() / 2 + 1] = odd;
    return wavfixture::wav(f, values);
}

// The checks run in a fixed order: file size, RIFF and WAVE marks, chunk bounds, format, length,
// sample values. A file with several faults gets the message of the earliest: empty data is also
// too short, yet it is refused as unsupported.
TEST(DrumWavReader, RefusesWithTheMessageOfTheFirstFailingCheck) {
    const Format pcm16{1, 2, 16000, 16};
    const Bytes good = wavfixture::wav(pcm16, Bytes(4000 * 4, 0));
    const Bytes fmt16 = wavfixture::fmtChunk(pcm16);
    auto with = [](Bytes b, size_t at, const char* text) {
        std::memcpy(b.data() + at, text, std::strlen(text));
        return b;
    };
    Bytes truncatedData = good;
    // Byte 40 is the low byte of the data size (12 + 24 + 4). The size 16000 is 0x3E80, so adding
    // one gives 16001 without a carry into the next byte.
    truncatedData[40] += 1;  // the data chunk declares one byte more than the file holds
    Bytes fmtPastEnd = riff({fmt16, chunk("data", Bytes(16000, 0))});
    // Bytes 16 to 19 hold the size of the fmt chunk. With the largest 32-bit value, a bounds check
    // that added position and size in 32 bits would wrap round and let the chunk through.
    fmtPastEnd[16] = 0xFF, fmtPastEnd[17] = 0xFF, fmtPastEnd[18] = 0xFF, fmtPastEnd[19] = 0xFF;
    Format extensibleAdpcm{2, 2, 16000, 16, true};
    Format tinyFmt = pcm16;
    Bytes shortFmt = wavfixture::fmtChunk(tinyFmt);
    // The declared size and the actual length shrink together, so the data chunk is still found
    // right behind. Changing only one would shift the chunk walk and test something else.
    shortFmt[4] = 14;
    shortFmt.resize(8 + 14);
    const Bytes mp3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0};

    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"43 bytes", Bytes(good.begin(), good.begin() + 43), kBadSize},
        {"mp3", mp3, kNotWav},
        {"RIFX", with(good, 0, "RIFX"), kNotWav},
        {"AVI", with(good, 8, "AVI "), kNotWav},
        {"data past the end", truncatedData, kTruncated},
        {"fmt past the end", fmtPastEnd, kTruncated},
        {"header alone at the end", [&] { Bytes b = good; b.insert(b.end(), {'d', 'a', 't', 'a', 2, 0, 0, 0}); return b; }(),
         kTruncated},
        {"44 bytes, empty data", riff({fmt16, chunk("data", {})}), kUnsupported},
        {"no data chunk", riff({fmt16, chunk("LIST", Bytes(40, 0))}), kUnsupported},
        {"no fmt chunk", riff({chunk("data", Bytes(16000, 0))}), kUnsupported},
        {"fmt of 14 bytes", riff({shortFmt, chunk("data", Bytes(16000, 0))}), kUnsupported},
        {"8-bit", wavfixture::wav({1, 1, 16000, 8}, Bytes(4000, 0x80)), kUnsupported},
        {"20-bit", patchedFmt({1, 1, 16000, 24}, 4000, 14, 20, 2), kUnsupported},
        {"PCM 64-bit", wavfixture::wav({1, 1, 16000, 64}, Bytes(4000 * 8, 0)), kUnsupported},
        {"float 16-bit", wavfixture::wav({3, 1, 16000, 16}, Bytes(4000 * 2, 0)), kUnsupported},
        {"ADPCM", patchedFmt(pcm16, 4000, 0, 2, 2), kUnsupported},
        {"extensible ADPCM", wavfixture::wav(extensibleAdpcm, Bytes(4000 * 4, 0)), kUnsupported},
        {"extensible tag in a short fmt", patchedFmt(pcm16, 4000, 0, 0xFFFE, 2), kUnsupported},
        {"3 channels", wavfixture::wav({1, 3, 16000, 16}, Bytes(4000 * 6, 0)), kUnsupported},
        {"0 channels", patchedFmt(pcm16, 4000, 2, 0, 2), kUnsupported},
        {"8 kHz", wavfixture::wav({1, 2, 8000, 16}, Bytes(8000 * 4, 0)), kUnsupported},
        {"15999 Hz", wavfixture::wav({1, 2, 15999, 16}, Bytes(4000 * 4, 0)), kUnsupported},
        {"96001 Hz", wavfixture::wav({1, 2, 96001, 16}, Bytes(24001 * 4, 0)), kUnsupported},
        {"192 kHz", wavfixture::wav({1, 2, 192000, 16}, Bytes(48000 * 4, 0)), kUnsupported},
        {"block align too large", patchedFmt(pcm16, 4000, 12, 8, 2), kUnsupported},
        {"data not whole frames", riff({fmt16, chunk("data", Bytes(16002, 0))}), kUnsupported},
        {"a quarter second less one frame", wavfixture::wav(pcm16, Bytes(3999 * 4, 0)), kBadLength},
        {"float 8.5", floatFileWith({3, 2, 16000, 32}, 8.5), kBadValues},
        {"float -8.000001", floatFileWith({3, 1, 16000, 64}, -8.000001), kBadValues},
        {"float NaN", floatFileWith({3, 2, 16000, 32}, std::nan("")), kBadValues},
        {"double infinity", floatFileWith({3, 2, 16000, 64}, std::numeric_limits<double>::infinity()), kBadValues},
        {"16 kHz", good, ""},
        {"96 kHz", wavfixture::wav({1, 2, 96000, 16}, Bytes(24000 * 4, 0)), ""},
    };
    // The last two cases expect no refusal: they show that 16 and 96 kHz themselves are allowed,
    // next to the refused 15999 and 96001 Hz.
    for (const Case& c : cases) EXPECT_EQ(bytesRefusal(c.file), c.message) << c.name;
}

class DrumWavFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/drum_wav_reader_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // The files go first because rmdir removes only an empty directory. A test that creates a
        // file without file() would leave the directory behind.
        for (const std::string& p : written) std::remove(p.c_str());
        rmdir(dir.c_str());
    }
    std::string file(const std::string& name, const Bytes& bytes) {
        const std::string path = dir + "/" + name;
        wavfixture::writeFile(path, bytes);
        written.push_back(path);
        return path;
    }
    std::string dir;
    std::vector<std::string> written;
};

TEST_F(DrumWavFile, ReadsAFileLikeItsBytes) {
    std::mt19937 rng(5);
    const Format f{1, 1, 22050, 24};
    const Bytes bytes = wavfixture::wav(f, randomData(f, 30000, rng));
    const Audio fromFile = readDrumWav(file("mono.wav", bytes));
    EXPECT_EQ(fromFile.sampleRate, 22050u);
    EXPECT_EQ(fromFile.samples, readBytes(bytes).samples);
    // A mono file must come out with the same sample on both sides.
    for (size_t i = 0; i < fromFile.frames(); ++i) ASSERT_EQ(fromFile.samples[2 * i], fromFile.samples[2 * i + 1]);
}

TEST_F(DrumWavFile, RefusesWhatItCannotOpenOrIsTooLarge) {
    EXPECT_EQ(refusalOf([&] { readDrumWav(dir + "/missing.wav"); }), kCannotOpen);
    EXPECT_EQ(refusalOf([&] { readDrumWav(file("short.wav", Bytes(43, 0))); }), kBadSize);
    // One byte past 64 MiB, as a sparse file.
    const std::string big = file("big.wav", wavfixture::wav({1, 2, 48000, 16}, Bytes(48000 * 4, 0)));
    // truncate also lengthens a file, filling it with zeros, so the size limit is tested without
    // writing 64 MiB.
    ASSERT_EQ(truncate(big.c_str(), 64 * 1024 * 1024 + 1), 0);
    EXPECT_EQ(refusalOf([&] { readDrumWav(big); }), kBadSize);
    // One byte less is exactly 64 MiB and must be accepted, so the upper limit is inclusive.
    ASSERT_EQ(truncate(big.c_str(), 64 * 1024 * 1024), 0);
    EXPECT_EQ(refusalOf([&] { readDrumWav(big); }), "");  // the zeros after the data form an empty chunk
}

}  // namespace
}  // namespace ensemble
