// `ostinaro render`: an offline preview through the real plug-in object, driven the
// way a host drives it, written as a stereo WAV.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "host/offline_host.hpp"
#include "cli/options.hpp"
#include "cli/session.hpp"
#include "cli/wav_writer.hpp"
#include "ensemble/parameter_table.hpp"
#include "plugin/TrevolaPlugin.hpp"

namespace ostinaro {

namespace {

// The longest pass: 256 beats at the slowest tempo is 512 s; a little more for safety.
constexpr double kMaxRenderSeconds = 600.0;

struct RenderOptions : SessionOptions {
    std::string outPath;
    double sampleRate = 48000.0;
    uint32_t block = 512;
};

RenderOptions parse(const Args& args) {
    RenderOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        if (takeSessionOption(args, i, o)) continue;
        const std::string& option = args[i];
        if (i + 1 == args.size()) throw UsageError(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--out") {
            o.outPath = value;
        } else if (option == "--sample-rate") {
            o.sampleRate = parseNumber(option, value);
            if (!(o.sampleRate >= 8000.0 && o.sampleRate <= 384000.0))
                throw UsageError("--sample-rate must lie between 8000 and 384000");
        } else if (option == "--block") {
            const double frames = parseNumber(option, value);
            if (frames != static_cast<uint32_t>(frames) || frames < 16 || frames > 8192)
                throw UsageError("--block needs a whole number of frames from 16 to 8192");
            o.block = static_cast<uint32_t>(frames);
        } else {
            throw UsageError("unknown argument " + option);
        }
    }
    requireOneMelody(o, "render");
    if (o.outPath.empty()) throw UsageError("render needs --out FILE.wav");
    if (o.drumsPath.empty() && o.variation != 0)
        throw UsageError("without --drums the proposals are out of date: only --variation 0 plays");
    return o;
}

}  // namespace

int commandRender(const Args& args) {
    const RenderOptions o = parse(args);
    refuseInputAsOutput(o.outPath, {o.notesPath, o.melodyPath, o.drumsPath});
    if (!o.hitEditsPath.empty()) refuseInputAsOutput(o.outPath, {o.hitEditsPath});
    trevola::OfflineHost host(o.sampleRate, o.block);
    host.activate();
    prepareSession(host, o);
    tellSessionTempo(host, o);
    host.setParameter(ensemble::kLoop, 0.0f);
    host.setParameter(ensemble::kPlay, 1.0f);

    std::vector<float> left, right, blockLeft(o.block), blockRight(o.block);
    const size_t maxFrames = static_cast<size_t>(kMaxRenderSeconds * o.sampleRate);
    // Playback switches itself off at the end of the pass; that block is the last one kept.
    // An empty melody publishes nothing to play, and then playback never ends by itself.
    const bool somethingToPlay = host.plugin().workspace().published.load() != nullptr;
    do {
        host.run(blockLeft.data(), blockRight.data(), o.block);
        left.insert(left.end(), blockLeft.begin(), blockLeft.end());
        right.insert(right.end(), blockRight.begin(), blockRight.end());
    } while (somethingToPlay && ensemble::switchOn(host.parameter(ensemble::kPlay)) && left.size() < maxFrames);

    writeStereoFloatWav(o.outPath, left, right, static_cast<unsigned>(o.sampleRate));
    printInfoLine(host.plugin().infoText());
    return 0;
}

}  // namespace ostinaro
