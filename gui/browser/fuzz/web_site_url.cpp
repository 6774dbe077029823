// libFuzzer target: a web address from a library's details or a custom page, opened as a click opens it.
// Only an absolute http or https address with a host and no blank or control byte reaches the launcher,
// unchanged as the one argument of xdg-open (so never read as an option); nothing is started here.

#include "gui/browser/BrowserDetailsPane.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <strings.h>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> launched;

/** The same rule as the product's, written apart from it: scheme, then a host before any "/", "?" or "#". */
bool acceptable(const std::string& url)
{
    size_t start = 0;
    if (url.size() >= 7 && strncasecmp(url.c_str(), "http://", 7) == 0)
        start = 7;
    else if (url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0)
        start = 8;
    else
        return false;
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return false;
    if (start == url.size()) return false;
    const char first = url[start];
    return first != '/' && first != '?' && first != '#' && first != '@' && first != ':';
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setWebSiteLauncher([](const std::vector<std::string>& argv) {
        launched = argv;
        return true;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The address arrives as text: it ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string url = text.c_str();
    launched.clear();
    const bool opened = openWebSiteUrl(text.c_str());
    if (opened != acceptable(url) || isWebSiteUrl(text.c_str()) != opened) std::abort();
    if (opened && (launched.size() != 2 || launched[0] != "xdg-open" || launched[1] != url || url[0] == '-'))
        std::abort();
    if (!opened && !launched.empty()) std::abort();
    return 0;
}
