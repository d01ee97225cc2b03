#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the sign-in companion last knows of one chosen drive, and the one
// line that tells it, in the icon's tooltip and its menu alike.
struct DriveLine {
    enum class Outcome { NotYet, Checked, Failed, NotThere };

    DriveLine() = default;
    DriveLine(std::string label, std::string root) : label(std::move(label)), root(std::move(root)) {}

    std::string label; // the volume's label when it was chosen; may be empty
    std::string root;  // where it was found last ("E:\"); empty while nowhere
    Outcome outcome = Outcome::NotYet;
    std::int64_t reading = 0; // the clock reading of the last outcome
    std::string detail;       // a failure's text

    // "MUSIC (E:)", "E:" without a label, "MUSIC" while it is nowhere.
    std::string name() const;
    // "MUSIC (E:) checked at 14:03", "MUSIC (E:) failed at 14:03: Access is
    // denied.", "MUSIC not connected at 14:03", "MUSIC (E:) not checked yet";
    // local time.
    std::string text() const;
};

// The tooltip: "Norvane", then a line a drive, cut to fit limit UTF-16 units
// with its terminator (the notification area's 128), ending in "…" when cut,
// never inside a character.
std::wstring tooltipText(const std::vector<DriveLine>& drives, std::size_t limit = 128);
