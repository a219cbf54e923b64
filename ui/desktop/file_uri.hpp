// File paths as the URIs that drag and drop carries between applications
// (text/uri-list): "file://" and the path with every byte outside the unreserved
// characters and '/' percent-encoded.
#pragma once

#include <string>
#include <vector>

namespace ensemble {

// The URI of an absolute path; empty for a path that is not absolute.
std::string fileUri(const std::string& path);

// The path of a local file URI: "file:///path", "file://localhost/path" or "file:/path",
// percent-escapes decoded. Empty for any other URI, a malformed escape or an escape of
// a zero byte or of '/'-less nonsense the file system cannot name.
std::string pathFromFileUri(const std::string& uri);

// The URIs of a text/uri-list: one per line, lines ended by CR LF (a lone LF is taken
// too), lines starting with '#' skipped, blank lines skipped.
std::vector<std::string> urisOfList(const std::string& list);

}  // namespace ensemble
