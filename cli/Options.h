#pragma once

#include "keepalive/RunState.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What the command line asks for, or why it cannot be done.
struct Options {
    enum class Action { Run, List, Help, Version };

    // Whole seconds are for enclosures that sleep sooner than a minute; the
    // window keeps to whole minutes.
    static constexpr std::chrono::seconds kShortestInterval{10};
    static constexpr std::chrono::seconds kLongestInterval = std::chrono::minutes(keepalive::RunState::kMaxMinutes);

    Action action = Action::Run;
    std::chrono::seconds interval = std::chrono::minutes(keepalive::RunState::kInitialMinutes);
    bool once = false;
    bool mountPoints = false; // every DRIVE is a mount point, probed only while mounted
    std::vector<std::string> drives;
    std::string error; // set when the arguments are bad; what the user typed is escaped in it

    static Options parse(const std::vector<std::string>& args);

    // The UUID a DRIVE of "UUID=..." names, as fstab writes it (POSIX);
    // empty for any other DRIVE.
    static std::optional<std::string> volumeUuid(const std::string& drive);
};

// How users call the program, whatever path started it.
inline constexpr const char* kProgramName = "norvane-cli";

// The usage lines, naming the program as users call it, not by the path it
// was started with.
std::string usageLine();
