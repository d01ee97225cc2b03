#pragma once

#include <string>
#include <string_view>

// The text with every control character written as an escape ("\n", "\t",
// "\x1b") and a backslash doubled, so that one record stays one line and a
// crafted path sends nothing to the terminal.
std::string escapeControls(std::string_view text);
