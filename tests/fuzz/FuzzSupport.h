#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A broken property ends the run like a crash, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// A path as the kernel shows a mount point: absolute, no empty, "." or ".."
// component, no trailing "/"; components of any bytes but "/" and NUL.
inline std::string canonicalPath(FuzzedDataProvider& p, int maxComponents = 4)
{
    const int count = p.ConsumeIntegralInRange(0, maxComponents);
    std::string path;
    for (int i = 0; i < count; ++i) {
        std::string part = p.ConsumeRandomLengthString(12);
        std::erase(part, '/');
        std::erase(part, '\0');
        if (part.empty() || part == "." || part == "..")
            part = "d";
        path += "/" + part;
    }
    return path.empty() ? "/" : path;
}

// A filesystem type as the kernel and libblkid name them.
inline std::string typeName(FuzzedDataProvider& p)
{
    std::string type = p.ConsumeRandomLengthString(8);
    for (char& c : type)
        c = "abcdefghijklmnopqrstuvwxyz0123456789._"[static_cast<unsigned char>(c) % 38];
    return type.empty() ? "ext4" : type;
}

// Whether text is UTF-8 holding no control character: no C0, DEL or C1
// (U+0080-U+009F), and no byte outside a well-formed sequence, which an
// 8-bit terminal would take for C1 (0x9b is CSI).
inline bool terminalSafe(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const unsigned char c = b(0);
        std::size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            n = 1;
            cp = c;
        } else if (c >= 0xc2 && c <= 0xdf) {
            n = 2;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            n = 3;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            n = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((b(k) & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (b(k) & 0x3f);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f))
            return false;
        i += n;
    }
    return true;
}
