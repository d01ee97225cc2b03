#pragma once

#include <string>
#include <vector>

// What the command line asks for, or why it cannot be done.
struct Options {
    enum class Action { Run, List, Help, Version };

    Action action = Action::Run;
    int minutes = 3;
    bool once = false;
    bool mountPoints = false; // every DRIVE is a mount point, probed only while mounted
    std::vector<std::string> drives;
    std::string error; // set when the arguments are bad; what the user typed is escaped in it

    static Options parse(const std::vector<std::string>& args);
};

// The usage line for program name argv0.
std::string usageLine(const std::string& argv0);
