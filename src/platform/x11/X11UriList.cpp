#include "platform/x11/X11UriList.h"

#include <unistd.h>

#include <climits>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace x11 {

namespace {

constexpr std::string_view kFileScheme = "file://";

// -1 marks a character that is no hex digit; the caller has to test for it before computing with
// the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Folds ASCII letters alone, so the result does not depend on the locale.
bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Why `uri` is refused, or null with its path in `path`.
const char* decodeFileUri(std::string_view uri, std::string_view hostName, std::string& path) {
    if (uri.size() < kFileScheme.size() || !equalNoCase(uri.substr(0, kFileScheme.size()), kFileScheme))
        return "not a file address";
    const std::string_view rest = uri.substr(kFileScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return "no path";
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equalNoCase(host, "localhost") &&
        (hostName.empty() || !equalNoCase(host, hostName)))
        return "a file of another host";
    const std::string_view encoded = rest.substr(slash);
    path.clear();
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        // These two tests see the bytes as sent. An escaped "%3F" passes them and puts a "?" into
        // the path.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a control character";
        if (c == '?' || c == '#') return "a query or fragment";
        if (c == '%') {
            // Both digits must lie inside the text: in "/a%4" the percent sign is at 2 and the
            // size is 4, so 2 + 2 is refused.
            if (i + 2 >= encoded.size()) return "a cut percent escape";
            const int high = hexValue(encoded[i + 1]), low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0) return "a bad percent escape";
            // "%2F" gives 2 * 16 + 15 = 47, a slash.
            c = static_cast<char>(high * 16 + low);
            if (c == '\0') return "a NUL byte";
            i += 2;
        }
        path.push_back(c);
        // Counts decoded bytes, so an escape of three characters counts as one.
        if (path.size() > kMaxUriPathBytes) return "a path too long";
    }
    return nullptr;
}

} // namespace

std::vector<std::string> parseUriList(std::string_view bytes, std::string_view hostName) {
    std::vector<std::string> paths;
    if (bytes.size() > kMaxUriListBytes) {
        AM_STD::debugPrintf("Warning: drop: address list cut to %d bytes",
                            static_cast<int>(kMaxUriListBytes));
        bytes = bytes.substr(0, kMaxUriListBytes);
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        // After a last line without a newline this lies past the end, which stops the loop.
        start = end + 1;
        // Lines ended by a bare LF are taken too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (paths.size() == kMaxUriListPaths) {
            AM_STD::debugPrintf("Warning: drop: more than %d addresses, the rest ignored",
                                static_cast<int>(kMaxUriListPaths));
            break;
        }
        std::string path;
        if (const char* reason = decodeFileUri(line, hostName, path)) {
            // The copy ends in a NUL for printf, which a view does not, and is cut to keep the log
            // line short.
            const std::string shown(line.substr(0, 200));
            AM_STD::debugPrintf("Warning: drop: address ignored (%s): %s", reason, shown.c_str());
            continue;
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> parseUriList(std::string_view bytes) {
    return parseUriList(bytes, localHostName());
}

std::string fileUri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri(kFileScheme);
    for (const char c : path) {
        // A plain char may be negative, which would spoil the shift below as an index into kHex.
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri.push_back(c);
            continue;
        }
        // The byte 0xC3 becomes "%C3": 0xC3 >> 4 is 12, 0xC3 & 15 is 3.
        uri.push_back('%');
        uri.push_back(kHex[u >> 4]);
        uri.push_back(kHex[u & 15]);
    }
    return uri;
}

std::string buildUriList(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths)
        list += fileUri(path) + "\r\n";
    return list;
}

std::string localHostName() {
    // gethostname may leave out the NUL when it cuts a name; the spare zero byte ends it anyway.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

} // namespace x11
