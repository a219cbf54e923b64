// Drum loops and melodies made up for the grid, generator and proposal-set checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ensemble/parameter_table.hpp"
#include "ensemble/records.hpp"
#include "tests/note_builder.hpp"

namespace fixtures {

// A silent drum file of `seconds` with hits at the given times. The rate is low to keep
// the audio small: only its length in frames matters to the grid.
inline ensemble::DrumLoop drums(double seconds, const std::vector<double>& times,
                                float strength = 1.0f, uint32_t rate = 1000) {
    auto audio = std::make_shared<ensemble::Audio>();
    audio->sampleRate = rate;
    audio->samples.assign(size_t(seconds * rate + 0.5) * 2, 0.0f);
    ensemble::DrumLoop loop;
    loop.audio = audio;
    for (double t : times) loop.hits.push_back(ensemble::Hit{t, strength, 0});
    loop.name = "loop.wav";
    return loop;
}

// Random drums: `count` hits in a file of `seconds`, times on a coarse step now and
// then so that positions and costs tie exactly, strengths from a few levels.
inline ensemble::DrumLoop randomDrums(std::mt19937& rng, size_t count, double seconds) {
    std::uniform_real_distribution<double> time(0.0, seconds);
    std::uniform_int_distribution<int> level(1, 4);
    std::uniform_int_distribution<int> band(0, 2);
    const bool coarse = rng() % 2 == 0;
    std::vector<double> times;
    for (size_t i = 0; i < count; ++i) {
        double t = time(rng);
        if (coarse) t = double(int64_t(t * 16.0)) / 16.0;
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    ensemble::DrumLoop loop = drums(seconds, {});
    const bool levels = rng() % 2 == 0;
    std::uniform_real_distribution<float> strength(0.01f, 1.0f);
    for (double t : times)
        loop.hits.push_back(ensemble::Hit{t, levels ? float(level(rng)) / 4.0f : strength(rng), band(rng)});
    return loop;
}

// Random melody of `count` notes over `beats` beats: chords, notes a tick apart,
// repeated pitches that overlap, starts on a coarse step now and then.
inline ensemble::Phrase randomPhrase(std::mt19937& rng, size_t count, double beats) {
    ensemble::Phrase phrase;
    std::uniform_real_distribution<double> start(0.0, beats);
    std::uniform_real_distribution<double> length(0.01, 6.0);
    std::uniform_int_distribution<int> pitch(60, 66);
    std::uniform_int_distribution<int> velocity(1, 127);
    std::uniform_int_distribution<int> kind(0, 9);
    const bool coarse = rng() % 2 == 0;
    for (size_t i = 0; i < count; ++i) {
        double s = start(rng);
        if (coarse) s = double(int64_t(s * 8.0)) / 8.0;
        const int k = kind(rng);
        if (k <= 1 && i > 0) s = phrase.notes[rng() % i].start;  // chord
        if (k == 2 && i > 0) s = phrase.notes[rng() % i].start + (rng() % 3) / 1920.0;
        double len = length(rng);
        if (coarse) len = double(int64_t(len * 8.0) + 1) / 8.0;  // ends land on later starts
        if (k == 3) len = 20.0;
        // Drawn last field first, the order these phrases were always made in.
        const int channel = int(rng() % 2);
        const int loudness = velocity(rng);
        const int key = pitch(rng);
        phrase.notes.push_back(note(s, len, key).velocity(loudness).id(uint32_t(i)).channel(channel));
        if (k == 4 && rng() % 8 == 0) phrase.notes.back().channel = 16;  // beyond MIDI's 16

    }
    std::shuffle(phrase.notes.begin(), phrase.notes.end(), rng);
    return phrase;
}

// Parameters anywhere in their ranges, often at an end or the default, and a few locks.
inline ensemble::Settings randomSettings(std::mt19937& rng, const std::vector<ensemble::Note>& notes) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ensemble::Settings s;
    for (uint32_t i = 0; i < ensemble::kParameterCount; ++i) {
        const ensemble::ParameterInfo& p = ensemble::kParameters[i];
        float v = p.min + (p.max - p.min) * unit(rng);
        const uint32_t pick = rng() % 8;
        if (pick == 0) v = p.min;
        if (pick == 1) v = p.max;
        if (pick == 2) v = p.def;
        s.values[i] = ensemble::conformParameter(i, v);
    }
    if (rng() % 3 == 0) s.values[ensemble::kOffset] = float(int(rng() % 9) - 4) / 2.0f;
    if (rng() % 3 == 0) s.values[ensemble::kTempo] = 120.0f;
    if (rng() % 5 == 0) {
        // Starts that stay and lengths kept whole, so that ends meet later starts exactly.
        s.values[ensemble::kStrength] = 0.0f;
        s.values[ensemble::kHumanize] = 0.0f;
        s.values[ensemble::kLength] = 100.0f;
        s.values[ensemble::kGate] = 0.0f;
    }
    for (const ensemble::Note& n : notes)
        if (rng() % 8 == 0) s.locks.insert(n.id);
    return s;
}

}  // namespace fixtures
