// udev's ID_FS_LABEL_ENC: any text decodes without harm, and a label of any
// bytes, encoded as udev encodes it, decodes back to itself.
#include "FuzzSupport.h"

#include "keepalive/SystemVolumeNames.h"

#include <cctype>
#include <cstring>

namespace {

// The length of the valid UTF-8 sequence of two or more bytes at s[i], else 0
// (as udev's utf8_encoded_valid_unichar lets it through whole).
std::size_t multibyte(const std::string& s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? (c <= 0xef ? 3 : 0) : c >= 0xc2 ? 2 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    char32_t cp = c & (0xff >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3f);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp >= least[n] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff) ? n : 0;
}

// As udev's encode_devnode_name.
std::string encoded(const std::string& label)
{
    std::string out;
    for (std::size_t i = 0; i < label.size();) {
        if (const std::size_t n = multibyte(label, i)) {
            out += label.substr(i, n);
            i += n;
            continue;
        }
        const auto c = static_cast<unsigned char>(label[i]);
        if (std::isalnum(c) || (c != 0 && std::strchr("#+-.:=@_", c) != nullptr)) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        ++i;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(keepalive::decodeHexEscapes(text).size() <= text.size());
    FUZZ_CHECK(keepalive::decodeHexEscapes(encoded(text)) == text);
    return 0;
}
