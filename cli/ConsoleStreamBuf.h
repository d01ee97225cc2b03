#pragma once

#include <windows.h>

#include <streambuf>
#include <string>

// A stream buffer for std::cout or std::cerr on Windows that takes UTF-8 and
// writes it as the handle needs: a console gets the text as UTF-16
// (WriteConsoleW), so any name shows whatever the console's code page; a pipe
// or a file gets the UTF-8 bytes themselves.
class ConsoleStreamBuf : public std::streambuf {
public:
    explicit ConsoleStreamBuf(HANDLE handle);
    ~ConsoleStreamBuf() override;
    ConsoleStreamBuf(const ConsoleStreamBuf&) = delete;
    ConsoleStreamBuf& operator=(const ConsoleStreamBuf&) = delete;

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    // Writes what is buffered, but for a character whose bytes have not all
    // come yet, unless all is asked for.
    bool writeOut(bool all);

    HANDLE m_handle;
    bool m_console;
    std::string m_buffer;
};
