/*
 * Packs an export request into one string and unpacks it by fixed positions, which works because
 * the accepted modes are one digit long.
 */
#include "ensemble/texts/export_text.hpp"

namespace ensemble {

const char* const kExportNeedsGeneration = "Genera de nuevo antes de exportar la propuesta.";

namespace {
const char kBar = '|';
}  // namespace

std::string textFromExport(const ExportRequest& request) {
    return std::to_string(request.mode) + kBar + request.path;
}

bool exportFromText(const std::string& text, ExportRequest& request) {
    // The size is tested first so that text[1] exists.
    if (text.size() < 3 || text[1] != kBar) return false;
    const int mode = text[0] - '0';
    if (mode < kExportAll || mode > kExportMarked) return false;
    request.mode = mode;
    request.path = text.substr(2);
    return true;
}

}  // namespace ensemble
