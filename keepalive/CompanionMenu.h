#pragma once

#include "DriveLine.h"

#include <string>
#include <vector>

namespace keepalive {

// The companion's icon menu, item by item, as both systems show it: each
// drive's line (not to be chosen), then what can be done. Texts mark the
// access key with "&", as both Win32 and Qt menus read them.
struct CompanionMenuItem {
    enum class Command { DriveLine, Separator, Choose, OpenWindow, StopAtStart, Exit };
    Command command;
    std::string text;
};

// When the system starts the companion: "sign-in" (Windows) or "login".
std::vector<CompanionMenuItem> companionMenu(const std::vector<DriveLine>& lines, const std::string& startWord);

// A text shown as it is in a menu: "&" doubled, so that it marks no key.
std::string menuLiteral(const std::string& text);

} // namespace keepalive
