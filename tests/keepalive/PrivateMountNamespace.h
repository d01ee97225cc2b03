#pragma once

#include <functional>
#include <string>

// Runs a piece of a test in a child process with a mount namespace of its
// own: what it mounts there is seen by no other process and goes with the
// child however the test ends.
class PrivateMountNamespace {
public:
    struct Result {
        bool ok = false;  // the child ran body to its end
        std::string out;  // what body returned, else why it did not run
    };

    // Why this machine cannot give a test such a namespace; empty when it can.
    static std::string unavailableReason();

    // body's result comes back through a pipe; body must not touch the
    // test framework, which stays in the parent.
    static Result run(const std::function<std::string()>& body);
};
