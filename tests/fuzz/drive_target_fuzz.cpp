// Typed drive text against a mount table, links and declared mount points
// of any bytes: a run only ever probes the root of a mount that is there,
// one the path lies on, and holds to it.
#include "FuzzSupport.h"

#include "FakeFileSystem.h"
#include "keepalive/DriveRoot.h"
#include "keepalive/DriveTarget.h"

#include <algorithm>

using namespace keepalive;

namespace {

std::string withoutSlash(const std::string& root)
{
    return root.size() > 1 ? root.substr(0, root.size() - 1) : root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider p(data, size);
    FakeFileSystem fs;
    for (int n = p.ConsumeIntegralInRange(0, 3); n > 0; --n)
        fs.mountTable.push_back({canonicalPath(p, 2), "/dev/sdb1", typeName(p)});
    // Paths that exist, some of them links elsewhere.
    for (int n = p.ConsumeIntegralInRange(0, 3); n > 0; --n) {
        const std::string path = canonicalPath(p, 3);
        fs.canonical[path] = p.ConsumeBool() ? path : canonicalPath(p, 3);
    }
    for (int n = p.ConsumeIntegralInRange(0, 2); n > 0; --n)
        fs.declared.push_back(canonicalPath(p, 2));
    const std::string text = p.ConsumeBool() ? canonicalPath(p, 4) : p.ConsumeRemainingBytesAsString();

    DriveTarget target(text);
    const DriveRoot first = target.root(fs);
    if (text.empty() || text.front() != '/')
        FUZZ_CHECK(first.gone && first.root.empty());
    if (first.gone) {
        FUZZ_CHECK(!first.mountId);
        return 0;
    }
    // The root of a mount that is there, reached at its own place.
    FUZZ_CHECK(!first.root.empty() && first.root.back() == '/');
    const std::vector<MountEntry> mounts = fs.mounts();
    FUZZ_CHECK(std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry& m) {
        return m.mountPoint == withoutSlash(first.root) && first.mountId == m.id;
    }));
    FUZZ_CHECK(first.mountId == fs.mountIdAt(first.root));
    // Typed text: the drive the path leads to.
    if (entryRoot(text, mounts).empty())
        if (const std::optional<std::string> real = fs.canonicalPath(text))
            FUZZ_CHECK(isUnderPath(*real, withoutSlash(first.root)));
    const DriveRoot again = target.root(fs);
    FUZZ_CHECK(again.root == first.root && !again.gone && again.mountId == first.mountId);
    return 0;
}
