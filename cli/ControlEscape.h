#pragma once

#include <string>
#include <string_view>

// The text with every control character written as an escape ("\n", "\t",
// "\x1b", C1 as "\xc2\x9b") and a backslash doubled, so that one record stays
// one line and a crafted path sends nothing to the terminal. Bytes that are
// no UTF-8 are written as "\xNN" too; what is printed is UTF-8.
std::string escapeControls(std::string_view text);
