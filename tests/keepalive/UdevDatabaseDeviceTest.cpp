// The names udev's device database gives a drive, read from a database the
// test writes: a tmpfs over /run in a mount namespace of its own holds it.
#include "LoopDevice.h"
#include "PrivateMountNamespace.h"
#include "keepalive/SystemVolumeNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace keepalive;
namespace fs = std::filesystem;

namespace {

// The stick's own label is "MY MUSIC"; the database names it otherwise, so
// that the answer shows which of the two was read. udev writes a label's
// spaces as underscores in ID_FS_LABEL and as \x20 in ID_FS_LABEL_ENC.
TEST(UdevDatabase, LabelsComeFromTheDatabaseWithTheirSpaces)
{
    if (const std::string why = LoopDevice::unavailableReason("ext4"); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = PrivateMountNamespace::unavailableReason(); !why.empty())
        GTEST_SKIP() << why;
    LoopDevice stick("ext4", 16, false, "MY MUSIC");
    ASSERT_TRUE(stick.ok()) << stick.error();
    struct stat st {};
    ASSERT_EQ(stat(stick.device().c_str(), &st), 0);
    const std::string entry =
        "/run/udev/data/b" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));

    struct Row {
        const char* what;
        const char* database; // nullptr: no entry, as where udev does not run
        const char* label;
        const char* fsType;
    };
    const Row rows[] = {
        {"a label with spaces and umlauts",
         "I:1702345678901234\nE:ID_FS_UUID=4f1c\nE:ID_FS_LABEL=Sets_f\xc3\xbcr_DJ\n"
         "E:ID_FS_LABEL_ENC=Sets\\x20f\xc3\xbcr\\x20DJ\nE:ID_FS_TYPE=ext4\nE:ID_FS_USAGE=filesystem\nG:systemd\n",
         "Sets f\xc3\xbcr DJ", "ext4"},
        {"no entry: read from the device", nullptr, "MY MUSIC", "ext4"},
        {"an entry without a filesystem: read from the device", "I:1702345678901234\nG:systemd\n", "MY MUSIC",
         "ext4"},
    };
    for (const Row& row : rows) {
        const PrivateMountNamespace::Result r = PrivateMountNamespace::run([&] {
            if (mount("tmpfs", "/run", "tmpfs", 0, "size=1m,mode=755") != 0)
                throw std::runtime_error("cannot mount a tmpfs over /run");
            fs::create_directories("/run/udev/data");
            if (row.database)
                std::ofstream(entry) << row.database;
            const std::optional<VolumeName> name = SystemVolumeNames().find(stick.device());
            return name ? name->label + '\0' + name->fsType : std::string("nothing");
        });
        ASSERT_TRUE(r.ok) << r.out;
        EXPECT_EQ(r.out, std::string(row.label) + '\0' + row.fsType) << row.what;
    }
}

} // namespace
