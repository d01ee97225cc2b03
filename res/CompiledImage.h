#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

// The program's pictures, compiled in as pixels: nothing is decoded at start.
class CompiledImage
{
public:
    // The picture res/ built under NAME (as ":/res/about-image.png"), or a null
    // image where there is none. Its pixels stay where they are, read-only.
    static QImage get(QStringView name);

private:
    struct Entry {
        const char* name;
        int width;
        int height;
        const std::uint32_t* pixels;
    };
    static const Entry table[];
};
