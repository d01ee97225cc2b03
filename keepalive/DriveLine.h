#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keepalive {

// What a companion last knows of one chosen drive, and the one line that
// tells it, in the icon's tooltip and its menu alike, on either system.
struct DriveLine {
    enum class Outcome { NotYet, Checked, Failed, NotThere };

    DriveLine() = default;
    DriveLine(std::string label, std::string root) : label(std::move(label)), root(std::move(root)) {}

    std::string label; // the volume's label when it was chosen; may be empty
    std::string root;  // where it was found last ("E:\", "/media/dj/MUSIC/"); empty while nowhere
    Outcome outcome = Outcome::NotYet;
    std::int64_t reading = 0; // the clock reading of the last outcome
    std::string detail;       // a failure's text

    // "MUSIC (E:)", "MUSIC (/media/dj/MUSIC)", "E:" without a label, "MUSIC"
    // while it is nowhere.
    std::string name() const;
    // "MUSIC (E:) checked at 14:03", "MUSIC (E:) failed at 14:03: Access is
    // denied.", "MUSIC not connected at 14:03", "MUSIC (E:) not checked yet";
    // local time.
    std::string text() const;
};

// The tooltip: "Norvane", then a line a drive, cut to fit limit UTF-16 units
// with its terminator (Windows' notification area takes 128), ending in "…"
// when cut, never inside a character. UTF-8, as every text of the core.
std::string tooltipText(const std::vector<DriveLine>& drives, std::size_t limit = 128);

} // namespace keepalive
