#pragma once

#include <string>
#include <string_view>

// The program's texts are UTF-8 (its code page); the shell's W calls take UTF-16.
std::wstring wideText(std::string_view utf8);
std::string utf8Text(std::wstring_view wide);
