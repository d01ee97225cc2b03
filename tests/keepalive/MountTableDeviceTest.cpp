// The machine's mount table as the drive list reads it, with mounts made in
// a mount namespace of the test's own.
#include "PrivateMountNamespace.h"
#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/mount.h>
#include <utility>
#include <vector>

using namespace keepalive;
namespace fs = std::filesystem;

namespace {

#define REQUIRE_NAMESPACE()                                                          \
    if (const std::string why = PrivateMountNamespace::unavailableReason(); !why.empty()) \
    GTEST_SKIP() << why

// A scratch directory, removed again with all the test left in it.
class MountTable : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/norvane-mounts-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static void mountTmpfs(const std::string& source, const std::string& at)
    {
        fs::create_directories(at);
        if (mount(source.c_str(), at.c_str(), "tmpfs", 0, "size=64k") != 0)
            throw std::runtime_error("mount " + at + " failed");
    }

    std::string dir;
};

std::vector<std::string> split(const std::string& joined)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < joined.size();) {
        const std::size_t end = joined.find('\0', at);
        parts.push_back(joined.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The kernel writes space, tab, newline and backslash in mount points and
// sources as octal escapes, also as a name's very last character.
TEST_F(MountTable, EscapedMountPointsAndSourcesAreReadBackWhole)
{
    REQUIRE_NAMESPACE();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"plain", "norvane"},
        {"two words", "two words"},
        {"ends in a space ", "ends in a space "},
        {"tab\there, newline\nthere", "tab\tnewline\n"},
        {"back\\slash\\", "\\back\\slash\\"},
    };
    const PrivateMountNamespace::Result r = PrivateMountNamespace::run([&] {
        for (const auto& [name, source] : rows)
            mountTmpfs(source, dir + "/" + name);
        std::string out;
        for (const MountEntry& m : SystemFileSystem().mounts())
            if (m.mountPoint.starts_with(dir + "/"))
                out += m.mountPoint.substr(dir.size() + 1) + '\0' + m.device + '\0';
        return out;
    });
    ASSERT_TRUE(r.ok) << r.out;
    const std::vector<std::string> fields = split(r.out);
    std::vector<std::pair<std::string, std::string>> read;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
        read.emplace_back(fields[i], fields[i + 1]);
    std::vector<std::pair<std::string, std::string>> expected = rows;
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
}

// A file bind-mounted over a file, as container runtimes mount
// /etc/resolv.conf, is no drive; a directory mounted over one stays.
TEST_F(MountTable, AFileMountedOverAFileIsNoDrive)
{
    REQUIRE_NAMESPACE();
    const std::string drive = dir + "/drive";
    const PrivateMountNamespace::Result r = PrivateMountNamespace::run([&] {
        mountTmpfs("norvane", drive);
        std::ofstream(drive + "/resolv.conf") << "nameserver 127.0.0.1\n";
        std::ofstream(drive + "/hosts") << "127.0.0.1 localhost\n";
        fs::create_directories(drive + "/share");
        fs::create_directories(drive + "/data");
        for (const auto& [from, over] : {std::pair{"/hosts", "/resolv.conf"}, std::pair{"/data", "/share"}})
            if (mount((drive + from).c_str(), (drive + over).c_str(), nullptr, MS_BIND, nullptr) != 0)
                throw std::runtime_error(std::string("bind mount over ") + over + " failed");
        std::string out;
        for (const std::string& entry : systemDriveList())
            out += entryRoot(entry) + '\0';
        return out;
    });
    ASSERT_TRUE(r.ok) << r.out;
    const std::vector<std::string> roots = split(r.out);
    const auto listed = [&](const std::string& root) {
        return std::find(roots.begin(), roots.end(), root) != roots.end();
    };
    EXPECT_TRUE(listed(drive + "/"));
    EXPECT_TRUE(listed(drive + "/share/")) << "a directory mounted over a directory";
    EXPECT_FALSE(listed(drive + "/resolv.conf/")) << "a file mounted over a file";
}

} // namespace
