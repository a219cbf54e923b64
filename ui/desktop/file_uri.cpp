/*
 * Turns absolute paths into file URIs and back, and splits the list in which a drag carries them.
 * Both conversions work on bytes, so a UTF-8 path comes back unchanged. A refused input gives an
 * empty string. urisOfList does not check what kind of URI a line holds; pathFromFileUri turns
 * down those that are not local files.
 */
#include "ui/desktop/file_uri.hpp"

#include <cstdint>

namespace ensemble {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWith(const std::string& text, const char* prefix, size_t length) {
    // The length must be that of the whole prefix; a text shorter than it compares unequal.
    return text.compare(0, length, prefix) == 0;
}

}  // namespace

std::string fileUri(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::string();
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size() * 3);
    // The unsigned type keeps the shift below within the digit table for bytes above 127: "é" is
    // C3 A9 and becomes "%C3%A9".
    for (unsigned char c : path) {
        if (unreserved(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string pathFromFileUri(const std::string& uri) {
    size_t start;
    if (startsWith(uri, "file:///", 8))
        start = 7;
    else if (startsWith(uri, "file://localhost/", 17))
        start = 16;
    else if (startsWith(uri, "file:/", 6) && !startsWith(uri, "file://", 7))
        start = 5;
    else
        return std::string();
    std::string path;
    path.reserve(uri.size() - start);
    for (size_t i = start; i < uri.size(); ++i) {
        const char c = uri[i];
        if (c == '\0') return std::string();  // the file system could not name it either
        if (c != '%') {
            path += c;
            continue;
        }
        if (i + 2 >= uri.size()) return std::string();
        const int high = hexValue(uri[i + 1]);
        const int low = hexValue(uri[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::string();
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

std::vector<std::string> urisOfList(const std::string& list) {
    std::vector<std::string> uris;
    size_t begin = 0;
    while (begin < list.size()) {
        size_t end = list.find('\n', begin);
        if (end == std::string::npos) end = list.size();
        // The line ends before its CR, if it has one, so a line of CR alone counts as blank.
        size_t stop = end;
        if (stop > begin && list[stop - 1] == '\r') --stop;
        if (stop > begin && list[begin] != '#') uris.push_back(list.substr(begin, stop - begin));
        begin = end + 1;
    }
    return uris;
}

}  // namespace ensemble
