// A systemd mount unit's file name: any name is read or refused without
// harm, and the name systemd gives a mount point of any bytes reads back to it.
#include "FuzzSupport.h"

#include "keepalive/SystemFileSystem.h"

#include <cctype>

namespace {

// As systemd-escape --path (unit_name_path_escape).
std::string unitName(const std::string& path)
{
    if (path == "/")
        return "-.mount";
    const std::string inner = path.substr(1);
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const auto c = static_cast<unsigned char>(inner[i]);
        if (c == '/') {
            out += '-';
        } else if ((std::isalnum(c) && c < 0x80) || c == ':' || c == '_' || (c == '.' && i > 0)) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + ".mount";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<std::string> path = keepalive::mountUnitPath(text))
        FUZZ_CHECK(path->front() == '/');

    FuzzedDataProvider p(data, size);
    const std::string path = canonicalPath(p);
    FUZZ_CHECK(keepalive::mountUnitPath(unitName(path)) == path);
    return 0;
}
