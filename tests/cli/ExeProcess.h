#pragma once

#include <windows.h>

#include <string>
#include <vector>

// norvane-cli.exe run as a child in a process group of its own, on this
// console, with its standard output and error as pipes (UTF-8 bytes), or its
// errors on the console itself.
class ExeProcess {
public:
    enum class Errors { ToPipe, ToConsole };
    // This process's console, or one of the child's own that has no window,
    // which nothing but the child can close.
    enum class Console { This, OwnWithoutWindow };

    ExeProcess(const std::string& exe, const std::vector<std::string>& args, Errors errors = Errors::ToPipe,
               Console console = Console::This);
    ~ExeProcess();
    ExeProcess(const ExeProcess&) = delete;
    ExeProcess& operator=(const ExeProcess&) = delete;

    bool started() const { return m_process != nullptr; }
    DWORD pid() const { return m_pid; }

    // The next line of standard output, with its "\n"; empty at its end.
    std::string readLine();

    // Sends CTRL_C_EVENT or CTRL_BREAK_EVENT, as the console does on those keys.
    bool control(DWORD event) const;

    struct Result {
        DWORD exitCode = 0xFFFFFFFF;
        std::string out; // what readLine has not taken
        std::string err;
    };
    // Waits for the child to end, for a minute at most (then ends it, and
    // the exit code is 0xFFFFFFFF), and reads both streams to their end.
    Result finish();

private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
    HANDLE m_out = nullptr;
    HANDLE m_err = nullptr;
    std::string m_pending;
};

// The command line that gives args to a program that splits it as the C runtime does.
std::wstring commandLine(const std::vector<std::string>& args);

// UTF-8 to UTF-16 and back.
std::wstring wide(const std::string& text);
std::string utf8(const std::wstring& text);
