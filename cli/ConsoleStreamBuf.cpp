/*
 * Collects the bytes put into the stream and passes them on when the buffer fills, on a flush and
 * at destruction, the three meeting in writeOut. That picks UTF-16 or raw bytes by what the
 * constructor found the handle to be, and carries a split character over to the next write.
 */
#include "ConsoleStreamBuf.h"

#include <cstring>

namespace {

constexpr std::size_t kBufferSize = 4096;

// How many bytes at the end of text begin a UTF-8 character that is not complete yet.
std::size_t unfinishedTail(const char* text, std::size_t size)
{
    // For a text ending in E2 82, back 1 is a continuation byte and back 2 a lead of length 3, so
    // 2 bytes are held.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) != 0x80) { // a lead byte or a plain one
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
    }
    return 0;
}

bool writeBytes(HANDLE handle, const char* data, std::size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        // A write may take part of the data, and one that takes nothing must end the loop or it
        // could spin forever.
        if (!WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool writeConsole(HANDLE handle, const char* data, std::size_t size)
{
    // MultiByteToWideChar fails on a length of 0, though writing nothing is a success.
    if (size == 0)
        return true;
    const int wide = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), text.data(), wide);
    const wchar_t* at = text.data();
    DWORD left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(handle, at, left, &written, nullptr) || written == 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

} // namespace

ConsoleStreamBuf::ConsoleStreamBuf(HANDLE handle)
    : m_handle(handle)
    , m_buffer(kBufferSize, '\0')
{
    DWORD mode = 0;
    m_console = GetConsoleMode(handle, &mode) != 0;
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
}

ConsoleStreamBuf::~ConsoleStreamBuf()
{
    writeOut(true);
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type ch)
{
    // At most 3 of the 4096 bytes stay buffered, so there is room for ch afterwards.
    if (!writeOut(false))
        return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

int ConsoleStreamBuf::sync()
{
    return writeOut(false) ? 0 : -1;
}

bool ConsoleStreamBuf::writeOut(bool all)
{
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    const std::size_t kept = all ? 0 : unfinishedTail(pbase(), size);
    const std::size_t ready = size - kept;
    const bool ok = m_console ? writeConsole(m_handle, pbase(), ready) : writeBytes(m_handle, pbase(), ready);
    // What could not be written is dropped, as a closed pipe drops it.
    std::memmove(m_buffer.data(), pbase() + ready, kept);
    // setp puts the write position back at the start, so pbump has to move it past the kept bytes.
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    pbump(static_cast<int>(kept));
    return ok;
}
