#include "ProgramStart.h"

#include "ConsoleStreamBuf.h"

#include "keepalive/ProcessSetup.h"
#include "keepalive/SystemDlls.h"

#include <windows.h>
#include <shellapi.h>

#include <iostream>

namespace {

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string result(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

} // namespace

std::vector<std::string> programStart(int, char**)
{
    // Before anything loads a DLL.
    useSystemDllsOnly();
    // The shell loads comctl32 by its bare name when it gives a drive's
    // display name, through a delayed import that Wine resolves in the
    // program's folder first. Loaded from System32 now, that name finds this
    // one. (The window has it by its manifest.)
    loadSystemDll("comctl32.dll");
    // Before anything touches a drive.
    keepalive::quietDriveErrors();
    // Never destroyed: the streams are flushed last, after every static object is gone.
    std::cout.rdbuf(new ConsoleStreamBuf(GetStdHandle(STD_OUTPUT_HANDLE)));
    std::cerr.rdbuf(new ConsoleStreamBuf(GetStdHandle(STD_ERROR_HANDLE)));

    // The char arguments are in the ANSI code page, which has no room for most names.
    std::vector<std::string> args;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            args.push_back(utf8(wide[i]));
        LocalFree(wide);
    }
    return args;
}

int programEnd(int exitCode)
{
    std::cout.flush();
    std::cerr.flush();
    return exitCode;
}
