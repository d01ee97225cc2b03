/*
 * Builds the menu as plain data in display order, drive lines first and fixed commands after. Only
 * the drive texts are escaped, since the fixed ones carry their own access keys.
 */
#include "CompanionMenu.h"

namespace keepalive {

std::vector<CompanionMenuItem> companionMenu(const std::vector<DriveLine>& lines, const std::string& startWord)
{
    using Command = CompanionMenuItem::Command;
    std::vector<CompanionMenuItem> menu;
    for (const DriveLine& line : lines)
        menu.push_back({Command::DriveLine, menuLiteral(line.text())});
    // Keeps an entry above the separator when there is no drive to show.
    if (lines.empty())
        menu.push_back({Command::DriveLine, "No drives chosen"});
    menu.push_back({Command::Separator, ""});
    menu.push_back({Command::Choose, "&Choose drives\u2026"});
    menu.push_back({Command::OpenWindow, "&Open Norvane"});
    menu.push_back({Command::StopAtStart, "&Stop keeping drives awake at " + startWord});
    menu.push_back({Command::Separator, ""});
    menu.push_back({Command::Exit, "E&xit"});
    return menu;
}

std::string menuLiteral(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        out += c;
        // "R&B (E:)" becomes "R&&B (E:)", which a menu draws with one ampersand.
        if (c == '&')
            out += '&';
    }
    return out;
}

} // namespace keepalive
