// `ostinaro info` lists the plug-in's formats by what the build left beside it.
#include <gtest/gtest.h>

#include <string>

#include "ostinaro_runner.hpp"

namespace ostinaro::testing {
namespace {

// Searches for the newline, two spaces, the name and a space, so a format name elsewhere in the
// output doesn't match. Returns the line without either newline, or an empty string when the
// format isn't listed, which makes the callers' searches fail instead of throwing.
std::string formatLine(const std::string& out, const std::string& format) {
    const size_t at = out.find("\n  " + format + " ");
    if (at == std::string::npos) return "";
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

TEST(InfoCommand, ListsEveryFormatTheBuildMadeAndWhereItGoes) {
    const Outcome r = runOstinaro("info", ::testing::TempDir() + "info_formats");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nformats, in " TREVOLA_BINARY_DIR "/bin:\n"), std::string::npos) << r.out;
    struct Case {
        const char* format;
        const char* file;
        const char* place;
    };
    for (const Case c : {Case{"VST3", "TrevolaOstinaro.vst3", "~/.vst3"}, Case{"LV2", "TrevolaOstinaro.lv2", "~/.lv2"},
                         Case{"CLAP", "TrevolaOstinaro.clap", "~/.clap"}, Case{"JACK", "TrevolaOstinaro", "PATH"}}) {
        // Each search stays within the format's own line: "TrevolaOstinaro", the JACK file, is
        // also the start of the other three names and would be found anywhere in the whole output.
        const std::string line = formatLine(r.out, c.format);
        EXPECT_NE(line.find(c.file), std::string::npos) << line;
        EXPECT_NE(line.find(" built "), std::string::npos) << line;
        EXPECT_NE(line.find(c.place), std::string::npos) << line;
    }
}

// A copy of the program alone in a folder finds no format beside it.
TEST(InfoCommand, SaysWhichFormatsAreNotThere) {
    const std::string folder = ::testing::TempDir() + "info_alone";
    ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/bin' && cp '" TREVOLA_BINARY_DIR
                           "/bin/ostinaro' '" + folder + "/bin/'").c_str()),
              0);
    const std::string out = folder + "/stdout";
    // Started directly because runOstinaro always runs the program in the build's own bin folder,
    // where the formats stand beside it. The output file goes one level above the copy's bin
    // folder.
    ASSERT_EQ(std::system(("'" + folder + "/bin/ostinaro' info >'" + out + "'").c_str()), 0);
    const std::string text = slurp(out);
    for (const char* format : {"VST3", "LV2", "CLAP", "JACK"})
        EXPECT_NE(formatLine(text, format).find("not built"), std::string::npos) << format << "\n" << text;
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
}  // namespace ostinaro::testing
