// Our reading of the mount table against libmount's, from the inside:
//   mount_table ours|libmount   the first read of /proc/self/mountinfo and the
//                               mean of 200 more (microseconds), the heap held
//                               by one read table (bytes) and the peak RSS (kB)
//   mount_table compare FILE... each file's first line read by both; prints
//                               where the mount point, source or type differ
#include "keepalive/SystemFileSystem.h"

#include <libmount/libmount.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using keepalive::MountEntry;

std::vector<MountEntry> ours()
{
    return keepalive::SystemFileSystem().mounts();
}

// Copies the table's entries in its own order. A source, type or target that libmount gives as
// null becomes an empty string, and the result is used after the table is released.
std::vector<MountEntry> fromTable(libmnt_table* table)
{
    std::vector<MountEntry> entries;
    libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    // The call returns 0 while there is a next entry; both the end and an error stop the loop. fs
    // is borrowed from the table, so just the iterator is freed here.
    while (mnt_table_next_fs(table, it, &fs) == 0) {
        const char* source = mnt_fs_get_source(fs);
        const char* type = mnt_fs_get_fstype(fs);
        const char* target = mnt_fs_get_target(fs);
        entries.push_back({target ? target : "", source ? source : "", type ? type : "",
                           static_cast<std::uint64_t>(mnt_fs_get_id(fs))});
    }
    mnt_free_iter(it);
    return entries;
}

// The heap libmount's own table holds, beside the entries taken from it.
std::size_t tableBytes = 0;

std::vector<MountEntry> viaLibmount()
{
    const std::size_t before = mallinfo2().uordblks;
    libmnt_table* table = mnt_new_table();
    mnt_table_parse_file(table, "/proc/self/mountinfo");
    // Taken before the entries are copied out, so the growth in malloc's bytes in use leaves them
    // out. Each read overwrites it, and the last one is what gets printed.
    tableBytes = mallinfo2().uordblks - before;
    std::vector<MountEntry> entries = fromTable(table);
    mnt_unref_table(table);
    return entries;
}

double microseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

int timed(std::vector<MountEntry> (*read)())
{
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    const std::size_t held0 = mallinfo2().uordblks;
    const std::vector<MountEntry> first = read();
    const double cold = microseconds(clock::now() - start);
    // first is still alive and a libmount table has been released by now, so the difference is the
    // entries and whatever else the read left allocated.
    const std::size_t held = mallinfo2().uordblks - held0;
    constexpr int kRounds = 200;
    start = clock::now();
    std::size_t n = 0;
    // Each round also destroys the vector it read, so the mean includes freeing the entries while
    // the first time does not.
    for (int i = 0; i < kRounds; ++i)
        n += read().size();
    const double warm = microseconds(clock::now() - start) / kRounds;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("mounts=%zu first_us=%.0f mean_us=%.1f held_bytes=%zu libmount_table_bytes=%zu maxrss_kb=%ld\n",
                first.size(), cold, warm, held, tableBytes, usage.ru_maxrss);
    // With 30 mounts at first, the rounds must add up to 6000; a table whose size changed
    // meanwhile normally ends in status 1.
    return n == first.size() * kRounds ? 0 : 1;
}

// Gives nothing when the stream cannot be opened, the parse fails or it leaves other than one
// entry, so a line libmount skips counts as refused. The const_cast is possible because mode "r"
// does not write to the buffer.
std::optional<MountEntry> libmountLine(const std::string& line)
{
    // libmount reads a stream; a line of its own in a file of its own.
    FILE* f = fmemopen(const_cast<char*>(line.data()), line.size(), "r");
    if (!f)
        return std::nullopt;
    libmnt_table* table = mnt_new_table();
    std::optional<MountEntry> entry;
    if (mnt_table_parse_stream(table, f, "mountinfo") == 0) {
        const std::vector<MountEntry> entries = fromTable(table);
        if (entries.size() == 1)
            entry = entries.front();
    }
    mnt_unref_table(table);
    std::fclose(f);
    return entry;
}

std::string shown(const std::optional<MountEntry>& e)
{
    if (!e)
        return "(refused)";
    return "[" + e->mountPoint + "] [" + e->device + "] [" + e->fsType + "] " + std::to_string(e->id);
}

// Sorts the files into five counts and prints those where the readings differ or one side refuses.
// A file that cannot be read or starts with an empty line is skipped uncounted. The status is 0
// even with differences, so the output carries the result.
int compare(int argc, char** argv)
{
    int same = 0, differ = 0, oursOnly = 0, libmountOnly = 0, neither = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::string line;
        std::getline(in, line);
        if (line.empty())
            continue;
        // getline dropped the newline; libmount's stream gets it back, our parser takes the bare
        // line.
        const std::optional<MountEntry> a = keepalive::parseMountInfoLine(line), b = libmountLine(line + "\n");
        if (a && b && *a == *b) {
            ++same;
        } else if (a && b) {
            ++differ;
            std::printf("differ: %s\n  ours     %s\n  libmount %s\n", argv[i], shown(a).c_str(), shown(b).c_str());
        } else if (a) {
            ++oursOnly;
            std::printf("libmount refuses: %s\n  ours     %s\n", argv[i], shown(a).c_str());
        } else if (b) {
            ++libmountOnly;
            std::printf("ours refuses: %s\n  libmount %s\n", argv[i], shown(b).c_str());
        } else {
            ++neither;
        }
    }
    std::printf("same=%d differ=%d ours_only=%d libmount_only=%d neither=%d\n", same, differ, oursOnly, libmountOnly,
                neither);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "ours") == 0)
        return timed(ours);
    if (argc >= 2 && std::strcmp(argv[1], "libmount") == 0)
        return timed(viaLibmount);
    if (argc >= 2 && std::strcmp(argv[1], "compare") == 0)
        return compare(argc, argv);
    std::fprintf(stderr, "usage: %s ours|libmount | compare FILE...\n", argv[0]);
    return 2;
}
