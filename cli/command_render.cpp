// `ostinaro render`: an offline preview through the real plug-in object, driven the
// way a host drives it, written as a stereo WAV.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/offline_host.hpp"
#include "cli/options.hpp"
#include "cli/wav_writer.hpp"
#include "ensemble/parameter_table.hpp"
#include "plugin/TrevolaPlugin.hpp"

namespace ostinaro {

namespace {

// The longest pass: 256 beats at the slowest tempo is 512 s; a little more for safety.
constexpr double kMaxRenderSeconds = 600.0;

struct RenderOptions {
    std::string notesPath, melodyPath, drumsPath, outPath, locks;
    bool haveLocks = false;
    std::vector<std::pair<uint32_t, float>> params;
    int variation = 0;
    double sampleRate = 48000.0;
    uint32_t block = 512;
};

RenderOptions parse(const Args& args) {
    RenderOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 == args.size()) throw UsageError(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--notes") o.notesPath = value;
        else if (option == "--melody") o.melodyPath = value;
        else if (option == "--drums") o.drumsPath = value;
        else if (option == "--out") o.outPath = value;
        else if (option == "--param") o.params.push_back(parseParameterAssignment(value));
        else if (option == "--locks") o.locks = value, o.haveLocks = true;
        else if (option == "--variation") {
            const double k = parseNumber(option, value);
            if (k != 0 && k != 1 && k != 2 && k != 3) throw UsageError("--variation is 0, 1, 2 or 3");
            o.variation = static_cast<int>(k);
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
    if (o.notesPath.empty() == o.melodyPath.empty())
        throw UsageError("render needs exactly one of --notes TEXTFILE and --melody FILE.mid");
    if (o.outPath.empty()) throw UsageError("render needs --out FILE.wav");
    if (o.drumsPath.empty() && o.variation != 0)
        throw UsageError("without --drums the proposals are out of date: only --variation 0 plays");
    return o;
}

// Waits for the worker, then reports a refusal the way the plug-in shows it.
void settle(trevola::OfflineHost& host) {
    if (!host.waitIdle(600.0)) throw std::runtime_error("the plug-in's worker did not finish");
    if (host.parameter(ensemble::kStatus) == static_cast<float>(trevola::kStatusFailed)) {
        trevola::Workspace& ws = host.plugin().workspace();
        std::lock_guard<std::mutex> lock(ws.mutex);
        throw std::runtime_error(ws.statusText);
    }
}

}  // namespace

int commandRender(const Args& args) {
    const RenderOptions o = parse(args);
    const std::string notes = o.notesPath.empty() ? std::string() : readNotesText(o.notesPath);

    trevola::OfflineHost host(o.sampleRate, o.block);
    host.activate();
    if (!o.drumsPath.empty()) {
        // A melody arriving while the drums are still being read would make that
        // import stale, so the drums are in place before the melody is handed over.
        host.setState("drums", o.drumsPath.c_str());
        settle(host);
    }
    if (o.notesPath.empty()) host.setState("source", o.melodyPath.c_str());
    else host.setState("notes", notes.c_str());
    settle(host);
    for (const auto& [index, value] : o.params) host.setParameter(index, value);
    if (o.haveLocks) {
        host.setState("locks", o.locks.c_str());
        settle(host);
    }
    if (!o.drumsPath.empty()) {
        host.setState("generate", "1");
        settle(host);
    }
    host.setParameter(ensemble::kVariation, static_cast<float>(o.variation));
    host.setParameter(ensemble::kLoop, 0.0f);
    host.setParameter(ensemble::kPlay, 1.0f);

    std::vector<float> left, right, blockLeft(o.block), blockRight(o.block);
    const size_t maxFrames = static_cast<size_t>(kMaxRenderSeconds * o.sampleRate);
    // Playback switches itself off at the end of the pass; that block is the last one kept.
    do {
        host.run(blockLeft.data(), blockRight.data(), o.block);
        left.insert(left.end(), blockLeft.begin(), blockLeft.end());
        right.insert(right.end(), blockRight.begin(), blockRight.end());
    } while (ensemble::switchOn(host.parameter(ensemble::kPlay)) && left.size() < maxFrames);

    writeStereoFloatWav(o.outPath, left, right, static_cast<unsigned>(o.sampleRate));
    std::printf("%s\n", host.plugin().infoText().c_str());
    return 0;
}

}  // namespace ostinaro
