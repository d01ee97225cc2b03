/*
 * Looks a picture up by exact name in a table ended by a null name, and wraps its pixels uncopied.
 */
#include "CompiledImage.h"

QImage CompiledImage::get(QStringView name)
{
    for (const Entry* e = table; e->name; ++e)
        if (name == QLatin1StringView(e->name))
            return QImage(reinterpret_cast<const uchar*>(e->pixels), e->width, e->height,
                          e->width * int(sizeof(std::uint32_t)), QImage::Format_ARGB32_Premultiplied);
    return QImage();
}
