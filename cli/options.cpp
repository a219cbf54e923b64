#include "cli/options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "cli/commands.hpp"
#include "ensemble/parameter_table.hpp"

namespace ostinaro {

std::string readNotesText(const std::string& path) {
    constexpr std::streamsize kLimit = 2000000 + 1;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read notes text '" + path + "'");
    std::string text(size_t(kLimit), '\0');
    in.read(&text[0], kLimit);
    if (in.bad()) throw std::runtime_error("cannot read notes text '" + path + "'");
    text.resize(size_t(in.gcount()));
    return text;
}

double parseNumber(const std::string& option, const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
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
    return {index, static_cast<float>(parseNumber("--param " + symbol, text.substr(eq + 1)))};
}

}  // namespace ostinaro
