#pragma once

#include <string>
#include <string_view>
#include <vector>

// The file lists of drag and drop: "text/uri-list" (one address per line, CR LF apart, '#' lines are
// comments). What another program sends is untrusted: only "file://" addresses of this host are taken (no
// host, "localhost" or this host's name), with checked percent-decoding to an absolute path without NUL
// bytes, "?" or "#"; every other line is ignored with a log line. [any thread]
namespace x11 {

constexpr std::size_t kMaxUriListBytes = 1u << 20;
constexpr std::size_t kMaxUriListPaths = 4096;
constexpr std::size_t kMaxUriPathBytes = 4096;

// The paths of `bytes` in order; `hostName` is this host's name. At most kMaxUriListPaths paths, from at
// most the first kMaxUriListBytes bytes.
std::vector<std::string> parseUriList(std::string_view bytes, std::string_view hostName);
// The same with this host's name.
std::vector<std::string> parseUriList(std::string_view bytes);
// One path as a "file://" address: every byte but letters, digits, "-._~/" percent-encoded.
std::string fileUri(std::string_view path);
// The list of `paths`, each line ended by CR LF.
std::string buildUriList(const std::vector<std::string>& paths);
// This host's name; empty when unknown.
std::string localHostName();

} // namespace x11
