/*
 * Starts a Windows program with its output on pipes, and turns arguments and text between UTF-8
 * and UTF-16 on the way. The constructor makes the pipes and the child; readLine then takes lines
 * through m_pending, and finish waits for the end and returns what is left. The process handle
 * stays open until the destructor, which ends a child that is still running.
 */
#include "ExeProcess.h"

#include <utility>

namespace {

std::string readAll(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // ReadFile fails once every write end is closed and the pipe is empty, which ends the loop.
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

// An inheritable write end for the child, and our read end.
bool makePipe(HANDLE& read, HANDLE& write)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherit, 0))
        return false;
    // CreatePipe made both ends inheritable; the child is to get only the write end.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

} // namespace

std::wstring wide(const std::string& text)
{
    // The first call only measures: four UTF-8 bytes of an emoji give 2 units. The length is
    // passed explicitly, so no terminator is counted, and empty text gives 0 and an empty result.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

std::string utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

std::wstring commandLine(const std::vector<std::string>& args)
{
    std::wstring line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += L' ';
        // Every argument is quoted, so that an empty one survives as a pair of quotes.
        line += L'"';
        // Backslashes are literal unless a quote follows them.
        std::size_t slashes = 0;
        for (const wchar_t c : wide(arg)) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            // Before a quote, n backslashes become 2n + 1: the pairs read as n backslashes and the
            // odd one escapes the quote. So a\"b is written as a\\\"b, while the backslash in a\b
            // stays single.
            line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

ExeProcess::ExeProcess(const std::string& exe, const std::vector<std::string>& args, Errors errors,
                       Console console)
{
    HANDLE outWrite = nullptr, errWrite = nullptr;
    if (!makePipe(m_out, outWrite))
        return;
    if (errors == Errors::ToPipe && !makePipe(m_err, errWrite))
        return;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errors == Errors::ToPipe ? errWrite : GetStdHandle(STD_ERROR_HANDLE);
    // The program's name comes first, as the child takes the first item of the line for argv[0].
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    // A buffer of its own, since CreateProcessW may write to the command line.
    std::wstring line = commandLine(all);
    PROCESS_INFORMATION info{};
    // Handles must be inherited for the pipes to reach the child. The new process group has the
    // child's pid as its id, which control relies on.
    if (CreateProcessW(wide(exe).c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_NEW_PROCESS_GROUP | (console == Console::This ? 0 : CREATE_NO_WINDOW), nullptr,
                       nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        m_process = info.hProcess;
        m_pid = info.dwProcessId;
    }
    // Only the child holds the write ends now: its end is our end of file.
    CloseHandle(outWrite);
    if (errWrite)
        CloseHandle(errWrite);
}

ExeProcess::~ExeProcess()
{
    if (m_process) {
        // A wait of 0 ms only asks whether the child is still running.
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process, 255);
        CloseHandle(m_process);
    }
    for (const HANDLE h : {m_out, m_err})
        if (h)
            CloseHandle(h);
}

std::string ExeProcess::readLine()
{
    for (;;) {
        if (const std::size_t eol = m_pending.find('\n'); eol != std::string::npos) {
            std::string line = m_pending.substr(0, eol + 1);
            m_pending.erase(0, eol + 1);
            return line;
        }
        char buffer[512];
        DWORD got = 0;
        if (!ReadFile(m_out, buffer, sizeof buffer, &got, nullptr) || got == 0)
            return std::exchange(m_pending, {});
        m_pending.append(buffer, got);
    }
}

bool ExeProcess::control(DWORD event) const
{
    return GenerateConsoleCtrlEvent(event, m_pid) != 0;
}

ExeProcess::Result ExeProcess::finish()
{
    Result r;
    if (!m_process)
        return r;
    // Its output is a few lines, which the pipes hold meanwhile.
    if (WaitForSingleObject(m_process, 60'000) == WAIT_OBJECT_0)
        GetExitCodeProcess(m_process, &r.exitCode);
    else
        TerminateProcess(m_process, 0xFFFFFFFF);
    // m_pending was read from the pipe earlier, so it goes before the rest. After a timeout
    // exitCode keeps its initial 0xFFFFFFFF.
    r.out = m_pending + readAll(m_out);
    m_pending.clear();
    if (m_err)
        r.err = readAll(m_err);
    return r;
}
