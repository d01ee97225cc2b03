// norvane-cli's escape of any bytes for the terminal: nothing that steers
// the terminal gets through, and the text can be read back exactly.
#include "FuzzSupport.h"

#include "ControlEscape.h"

#include <cctype>
#include <optional>

namespace {

// Reads the escapes back, one byte for each. A backslash at the very end, an unknown letter or
// fewer than two hex digits gives none, which never equals the input string in the comparison
// below.
std::optional<std::string> unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'x':
            // Both digits are checked first because std::stoi would throw on "zz" and accept a
            // sign or a leading space.
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                || !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return std::nullopt;
            // For \x9b this appends the single byte 0x9b; i then rests on the last digit and the
            // loop steps past it.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string escaped = escapeControls(text);
    FUZZ_CHECK(terminalSafe(escaped));
    FUZZ_CHECK(unescape(escaped) == std::string(text));
    return 0;
}
