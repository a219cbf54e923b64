// `ostinaro hits FILE.wav [--sensitivity S]`: the drum hits a drum import would find.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "ensemble/drum_file_hits.hpp"

namespace ostinaro {

int commandHits(const Args& args) {
    std::string path;
    bool havePath = false;
    double sensitivity = 55.0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--sensitivity") {
            if (i + 1 >= args.size()) throw UsageError("--sensitivity needs a number");
            sensitivity = parseNumber("--sensitivity", args[++i]);
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else if (havePath) {
            throw UsageError("hits takes exactly one FILE.wav");
        } else {
            path = a;
            havePath = true;
        }
    }
    if (!havePath) throw UsageError("hits needs a FILE.wav");

    const ensemble::DrumFileHits found = ensemble::detectDrumWavHits(path, float(sensitivity));
    std::printf("%u %zu %zu\n", found.sampleRate, found.frames, found.hits.size());
    for (const ensemble::Hit& h : found.hits) std::printf("%.17g %.9g %d\n", h.time, double(h.strength), int(h.band));
    return 0;
}

}  // namespace ostinaro
