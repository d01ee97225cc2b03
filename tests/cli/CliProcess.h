#pragma once

#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

struct CliResult {
    int exitCode = -1; // -1 unless it exited normally
    int endSignal = 0; // the signal that ended it, if one did
    std::string out;   // standard output not yet taken by readLine
    std::string err;
};

// norvane-cli run as a child with its standard output and error captured.
class CliProcess {
public:
    // hangups: the child's SIGHUP disposition, as nohup or a terminal leaves it.
    explicit CliProcess(const std::vector<std::string>& args, void (*hangups)(int) = SIG_DFL);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // The next line of standard output, with its "\n"; empty at its end.
    std::string readLine();

    void signal(int sig) const;

    // Whether it neither wrote nor ended (closing its output) for ms.
    bool quietFor(int ms) const;

    // Whether it ends within ms; it is left to finish either way.
    bool endsWithin(int ms) const;

    // Reads both streams to their end and waits for the child.
    CliResult finish();

private:
    CliResult m_result;
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

// Runs it to the end.
CliResult runCli(const std::vector<std::string>& args);
