/*
 * Checks what the user typed and explains on standard error what was made of it. A parameter
 * assignment runs through parseNumber and then takeParameterValue, which tells when the plug-in
 * would store something else. Malformed numbers and assignments throw UsageError, whereas a value
 * out of range is only reported. The functions keep no state between calls.
 */
#include "cli/options.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "cli/commands.hpp"
#include "ensemble/midi/midi_export_file.hpp"
#include "ensemble/parameter_table.hpp"
#include "ensemble/files/regular_file.hpp"
#include "ensemble/midi/midi_reader.hpp"
#include "ensemble/texts/info_text.hpp"

namespace ostinaro {

std::string readNotesText(const std::string& path) {
    constexpr size_t kLimit = 2000000 + 1;
    const std::string refusal = "cannot read notes text '" + path + "'";
    const ensemble::FileDescriptor file = ensemble::openRegularFile(path, refusal.c_str());
    std::string text(kLimit, '\0');
    size_t got = 0;
    while (got < kLimit) {
        // A read may deliver less than asked for, so the loop goes on until the end of the file or
        // the limit; one interrupted by a signal is simply repeated.
        const ssize_t n = ::read(file.get(), &text[got], kLimit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(refusal);
        if (n == 0) break;
        got += size_t(n);
    }
    text.resize(got);
    return text;
}

// Only throws, so it must run before the output is opened for writing. The line on standard error
// differs when the two paths are spelt differently, as with a.mid and ./a.mid.
void refuseInputAsOutput(const std::string& output, const std::vector<std::string>& inputs, const char* message) {
    for (const std::string& input : inputs) {
        if (!ensemble::sameFile(output, input)) continue;
        if (output == input)
            std::fprintf(stderr, "ostinaro: '%s' is an input of this command\n", output.c_str());
        else
            std::fprintf(stderr, "ostinaro: '%s' is the input '%s' under another name\n", output.c_str(), input.c_str());
        throw std::runtime_error(message);
    }
}

ensemble::Phrase readMelodyFile(const std::string& path) {
    try {
        return ensemble::parseMidi(ensemble::readMidiFile(path));
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // The texts must match the thrown ones letter for letter: with a different wording the
        // advice is left out, though the exception still goes on to the caller.
        if (message == "Trabaja por frases de hasta 256 pulsos." || message == "Pista demasiado larga." ||
            message == "Maximo 8192 notas por frase.")
            std::fprintf(stderr,
                         "ostinaro: '%s' is longer than a phrase, a whole song perhaps: `ostinaro tracks` shows where "
                         "its melody plays and `ostinaro cut` takes a phrase of it\n",
                         path.c_str());
        throw;
    }
}

void printInfoLine(const std::string& info) {
    std::printf("%s\n", info.c_str());
    // Flushed so that this line comes out before the one on standard error even when standard
    // output is buffered.
    std::fflush(stdout);
    ensemble::InfoFields f;
    // A text that yields no fields is printed as it is, without an explanation.
    if (ensemble::infoFromText(info, f) == 0) return;
    static const char* const kStatus[] = {"nothing loaded", "loaded", "waiting", "proposals ready",
                                          "export waiting", "exported", "failed"};
    const char* status = f.status >= 0 && f.status <= 6 ? kStatus[f.status] : "?";
    std::string line = "ostinaro: the plug-in's info line above: status " + std::to_string(f.status) + " (" + status +
                       "), proposals " + (f.dirty ? "out of date" : "current") + ", " + std::to_string(f.noteCount) +
                       " notes";
    char text[64];
    for (size_t i = 0; i < ensemble::kInfoParameters.size(); ++i) {
        std::snprintf(text, sizeof text, ", %s %g", ensemble::kParameters[ensemble::kInfoParameters[i]].symbol,
                      double(f.params[i]));
        line += text;
    }
    std::fprintf(stderr, "%s; then its status text\n", line.c_str());
}

double parseNumber(const std::string& option, const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The empty text needs its own test, since strtod then stops at the terminator just as after a
    // full number. Trailing characters as in 12x are refused, and so is 1e999 by ERANGE, but inf
    // passes and is left to the caller.
    if (text.empty() || *end != '\0' || errno == ERANGE || std::isnan(value))
        throw UsageError(option + " needs a number, not '" + text + "'");
    return value;
}

std::pair<uint32_t, float> parseParameterAssignment(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) throw UsageError("--param needs SYMBOL=VALUE, not '" + text + "'");
    const std::string symbol = text.substr(0, eq);
    const uint32_t index = ensemble::parameterIndexOf(symbol.c_str());
    if (index >= ensemble::kParameterCount) throw UsageError("unknown parameter '" + symbol + "'");
    const float value = static_cast<float>(parseNumber("--param " + symbol, text.substr(eq + 1)));
    // Called for its message alone: the result is dropped and the pair carries the value as typed.
    takeParameterValue(index, value, value, "--param " + text);
    return {index, value};
}

void tellTempo(float tempo, bool given, double loopSeconds) {
    char text[200];
    std::snprintf(text, sizeof text, "ostinaro: tempo %g BPM%s", double(tempo), given ? "" : " (not given)");
    std::string line = text;
    if (loopSeconds > 0) {
        // A bar of 4 beats lasts 240 / tempo seconds, so 4 s at 120 BPM is 2 bars.
        const double bars = loopSeconds * tempo / 240.0;
        std::snprintf(text, sizeof text, "; the %.3f s drum loop is %.2f bars of 4 beats at it", loopSeconds, bars);
        line += text;
        // Whole bars of 1, 2, 4 or 8 are what the grid expects of a loop.
        bool whole = false;
        // The tolerance is 1% of the bar count: 1.99 passes as 2, 2.03 does not, and 3 bars do not
        // count as whole here.
        for (const int n : {1, 2, 4, 8}) whole = whole || std::fabs(bars - n) < 0.01 * n;
        if (!whole) line += " (ostinaro hits lists the tempos that make it whole bars)";
    }
    if (!given) line += "; set it with --param tempo=BPM";
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Expects an index below kParameterCount, since the table is read unchecked. The finite test comes
// before conformParameter, so only finite values reach it.
float takeParameterValue(uint32_t index, float value, float unchanged, const std::string& given) {
    const ensemble::ParameterInfo& p = ensemble::kParameters[index];
    if (p.output) {
        std::fprintf(stderr, "ostinaro: %s ignored: the plug-in shows this value, nobody sets it\n", given.c_str());
        return unchanged;
    }
    if (!std::isfinite(value)) {
        std::fprintf(stderr, "ostinaro: %s is not a finite number; ignored, as the plug-in ignores it\n",
                     given.c_str());
        return unchanged;
    }
    const float taken = ensemble::conformParameter(index, value);
    if (taken != value)
        std::fprintf(stderr, "ostinaro: %s taken as %g (%s%g to %g%s%s)\n", given.c_str(), double(taken),
                     p.integer ? "whole numbers, " : "", double(p.min), double(p.max), p.unit[0] != '\0' ? " " : "",
                     p.unit);
    return taken;
}

}  // namespace ostinaro
