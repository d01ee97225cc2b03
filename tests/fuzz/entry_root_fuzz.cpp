// A drive list entry read back against the mount table: whatever the bytes
// of the mount points, devices and labels, the entry the list makes for a
// drive names that drive's root and mount, and no other; an entry that could
// be two drives' names neither.
#include "FuzzSupport.h"

#include "FakeFileSystem.h"
#include "FakeVolumeNames.h"
#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"
#include "keepalive/DriveTarget.h"

#include <algorithm>

using namespace keepalive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider p(data, size);
    FakeFileSystem fs;
    for (int n = p.ConsumeIntegralInRange(1, 4); n > 0; --n) {
        MountEntry m{canonicalPath(p, 3), p.ConsumeRandomLengthString(12), typeName(p)};
        if (p.ConsumeBool())
            fs.volumes[m.device] = {p.ConsumeRandomLengthString(16), typeName(p)};
        fs.mountTable.push_back(std::move(m));
    }
    const std::vector<MountEntry> mounts = fs.mounts();
    const FakeVolumeNames names(fs.volumes);

    // Typed or pasted text: either no entry, or one at a root it begins with.
    const std::string text = p.ConsumeRemainingBytesAsString();
    const std::string root = entryRoot(text, mounts);
    FUZZ_CHECK(root.empty() || (root.back() == '/' && text.starts_with(root)));
    (void)posixDriveRoot(text, fs);

    const std::vector<MountEntry> drives = reachableDriveMounts(mounts, fs);
    std::vector<std::string> entries;
    for (const MountEntry& m : drives)
        entries.push_back(driveEntry(m, names));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const MountEntry& m = drives[i];
        const std::string& entry = entries[i];
        const std::string expected = m.mountPoint == "/" ? "/" : m.mountPoint + "/";
        FUZZ_CHECK(entry.starts_with(entryRoot(entry, mounts)));
        const DriveRoot r = posixDriveRoot(entry, fs);
        // Two drives whose labels make the same entry: it names neither.
        if (std::count(entries.begin(), entries.end(), entry) > 1)
            FUZZ_CHECK(r.gone);
        // Nor where it could be another drive's entry, by that one's label or
        // by its device before its label is known; and never that drive.
        if (r.gone) {
            FUZZ_CHECK(std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry& o) {
                const std::string root = o.mountPoint == "/" ? "/" : o.mountPoint + "/";
                return root != expected && entry.starts_with(root + " [");
            }));
            FUZZ_CHECK(!r.mountId);
            FUZZ_CHECK(DriveTarget(entry).root(fs).gone);
            continue;
        }
        FUZZ_CHECK(r.root == expected);
        FUZZ_CHECK(!r.gone);
        FUZZ_CHECK(r.mountId == m.id);
        DriveTarget target(entry);
        FUZZ_CHECK(target.root(fs).mountId == m.id);
        FUZZ_CHECK(target.root(fs).mountId == m.id); // and again, from the fixed root
    }
    return 0;
}
