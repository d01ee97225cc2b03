// A line of /proc/self/mountinfo: any bytes are read or refused without harm,
// and a line as the kernel writes it, for a mount point, source and type of
// any bytes, reads back to them.
#include "FuzzSupport.h"

#include "keepalive/SystemFileSystem.h"

namespace {

// As the kernel's mangle(): space, tab, newline and backslash as \ooo.
std::string mangled(const std::string& field)
{
    std::string out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

std::string withoutNul(std::string s)
{
    std::erase(s, '\0');
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)keepalive::parseMountInfoLine(std::string(reinterpret_cast<const char*>(data), size));

    FuzzedDataProvider p(data, size);
    const std::uint64_t id = p.ConsumeIntegral<std::uint32_t>();
    const std::string mountPoint = canonicalPath(p);
    const std::string root = canonicalPath(p, 2);
    std::string source = withoutNul(p.ConsumeRandomLengthString(24));
    std::string type = withoutNul(p.ConsumeRandomLengthString(12));
    if (type.empty())
        type = "ext4";
    std::string optional;
    static const char* const tags[] = {"shared:1", "master:2", "propagate_from:3", "unbindable"};
    for (int n = p.ConsumeIntegralInRange(0, 3); n > 0; --n)
        optional += std::string(" ") + tags[p.ConsumeIntegralInRange(0, 3)];
    const std::string line = std::to_string(id) + " 1 8:17 " + mangled(root) + " " + mangled(mountPoint)
        + " rw,relatime" + optional + " - " + mangled(type) + " " + mangled(source) + " rw,errors=remount-ro";

    const std::optional<keepalive::MountEntry> entry = keepalive::parseMountInfoLine(line);
    FUZZ_CHECK(entry.has_value());
    FUZZ_CHECK(entry->id == id);
    FUZZ_CHECK(entry->mountPoint == mountPoint);
    FUZZ_CHECK(entry->device == source);
    FUZZ_CHECK(entry->fsType == type);
    return 0;
}
