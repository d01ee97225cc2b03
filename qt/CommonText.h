#pragma once

#include <QString>

#include <string_view>

// The shared texts are plain ASCII literals.
inline QString toQString(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}
