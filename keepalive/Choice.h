#pragma once

#include "ChosenVolume.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace keepalive {

// The drives a companion keeps awake, by volume, and how often. On Linux a
// volume's guidPath holds its identity on this machine (mountedVolumes()).
struct Choice {
    struct Drive {
        ChosenVolume volume;
        std::string label; // the volume's label when chosen, to name it while it is away
        bool operator==(const Drive&) const = default;
    };
    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 30;
    static constexpr int kDefaultMinutes = 3;

    std::vector<Drive> drives;
    int minutes = kDefaultMinutes;

    // Minutes as stored or typed: out of range, or none, they are the default.
    static int minutesOrDefault(std::optional<long long> minutes);
    static bool minutesInRange(long long minutes);
    // What stops a choice from being taken, said to the user; empty when
    // nothing does. minutes is what was typed, none when it was no number.
    static std::string problem(std::optional<long long> minutes, std::size_t drives);
};

// A drive "Choose drives…" offers, by the name it shows.
struct ChoiceEntry {
    Choice::Drive drive;
    std::string root; // empty: chosen, and not there now
    bool selected = false;

    // "MUSIC (E:)", "MUSIC (not connected)".
    std::string text() const;
};

// The list: the volumes there now (the chosen ones selected, kept as they
// were chosen), then the chosen ones that are away. label gives a root's
// volume label.
std::vector<ChoiceEntry> choiceEntries(const Choice& current, const std::vector<SeenVolume>& seen,
                                       const std::function<std::string(const std::string& root)>& label);

} // namespace keepalive
