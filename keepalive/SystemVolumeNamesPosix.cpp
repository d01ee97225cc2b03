/*
 * Reads a block device's filesystem label, type and UUID from the first of two libraries that
 * answers. find checks the path with stat, then asks udev by device number and, where that gives
 * no type, libblkid by path. The functions of both are looked up by name at run time, and a
 * library lacking one of them counts as no answer.
 */
#include "SystemVolumeNames.h"

#include "DeviceLibrary.h"

#include <blkid/blkid.h>
#include <libudev.h>
#include <sys/stat.h>

#include <cctype>
#include <mutex>

namespace keepalive {

namespace {

std::optional<VolumeName> fromUdev(dev_t devnum)
{
    // libudev writes a global of its own on each use (ThreadSanitizer saw it),
    // so name readers on several threads take turns. It reads only udev's database and sysfs,
    // never the device, so a device that does not answer holds no one up here.
    // Never destroyed: a reader may still run at exit.
    static std::mutex& turn = *new std::mutex;
    const std::lock_guard lock(turn);
    // Declared after the lock, so the library object is destroyed while the lock is still held.
    const DeviceLibrary library("libudev.so.1");
    auto* newUdev = library.function<decltype(udev_new)>("udev_new");
    auto* unrefUdev = library.function<decltype(udev_unref)>("udev_unref");
    auto* fromDevnum = library.function<decltype(udev_device_new_from_devnum)>("udev_device_new_from_devnum");
    auto* isInitialized = library.function<decltype(udev_device_get_is_initialized)>("udev_device_get_is_initialized");
    auto* property = library.function<decltype(udev_device_get_property_value)>("udev_device_get_property_value");
    auto* unrefDevice = library.function<decltype(udev_device_unref)>("udev_device_unref");
    // All are checked before the first call, so this return has nothing to release.
    if (!newUdev || !unrefUdev || !fromDevnum || !isInitialized || !property || !unrefDevice)
        return std::nullopt;
    udev* u = newUdev();
    if (!u)
        return std::nullopt;
    std::optional<VolumeName> name;
    if (udev_device* d = fromDevnum(u, 'b', devnum)) {
        // Without a database entry (no udev running) the properties are empty.
        const char* type = isInitialized(d) > 0 ? property(d, "ID_FS_TYPE") : nullptr;
        // A missing or empty type leaves name unset, which sends find on to libblkid.
        if (type && *type) {
            // ID_FS_LABEL has spaces turned into underscores; the encoded one keeps them.
            const char* label = property(d, "ID_FS_LABEL_ENC");
            const char* uuid = property(d, "ID_FS_UUID");
            // The pointers belong to d, so VolumeName's strings copy them before unrefDevice.
            name = VolumeName{label ? decodeHexEscapes(label) : std::string(), type, uuid ? uuid : ""};
        }
        unrefDevice(d);
    }
    unrefUdev(u);
    return name;
}

std::optional<VolumeName> fromBlkid(const std::string& device)
{
    const DeviceLibrary library("libblkid.so.1");
    auto* newProbe = library.function<decltype(blkid_new_probe_from_filename)>("blkid_new_probe_from_filename");
    auto* enable = library.function<decltype(blkid_probe_enable_superblocks)>("blkid_probe_enable_superblocks");
    auto* setFlags = library.function<decltype(blkid_probe_set_superblocks_flags)>("blkid_probe_set_superblocks_flags");
    auto* safeProbe = library.function<decltype(blkid_do_safeprobe)>("blkid_do_safeprobe");
    auto* lookup = library.function<decltype(blkid_probe_lookup_value)>("blkid_probe_lookup_value");
    auto* freeProbe = library.function<decltype(blkid_free_probe)>("blkid_free_probe");
    if (!newProbe || !enable || !setFlags || !safeProbe || !lookup || !freeProbe)
        return std::nullopt;
    blkid_probe probe = newProbe(device.c_str());
    if (!probe)
        return std::nullopt;
    enable(probe, 1);
    setFlags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_UUID);
    std::optional<VolumeName> name;
    const char* type = nullptr;
    // Only zero means one clear result; nothing found, conflicting signatures and errors leave
    // name unset. A type is required, label and UUID are not.
    if (safeProbe(probe) == 0 && lookup(probe, "TYPE", &type, nullptr) == 0) {
        const char* label = nullptr;
        const char* uuid = nullptr;
        // A std::string must not be built from null, so a missing value becomes empty text.
        if (lookup(probe, "LABEL", &label, nullptr) != 0)
            label = "";
        if (lookup(probe, "UUID", &uuid, nullptr) != 0)
            uuid = "";
        name = VolumeName{label, type, uuid};
    }
    freeProbe(probe);
    return name;
}

} // namespace

std::string decodeHexEscapes(const std::string& encoded)
{
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // Both digits are checked first, so stoi cannot throw. In "My\x20Disk" the escape starts
        // at 2: a space is appended, i goes to 5 and the loop moves it on to the "D" at 6. A
        // cut-off "\x2" at the end is copied as it stands.
        if (encoded.compare(i, 2, "\\x") == 0 && i + 3 < encoded.size()
            && std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))
            && std::isxdigit(static_cast<unsigned char>(encoded[i + 3]))) {
            out += static_cast<char>(std::stoi(encoded.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

std::optional<VolumeName> SystemVolumeNames::find(const std::string& device) const
{
    struct stat st {};
    if (device.empty() || device.front() != '/' || stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    // st_rdev is the number of the device itself; st_dev would be that of the filesystem holding
    // its node.
    if (std::optional<VolumeName> name = fromUdev(st.st_rdev))
        return name;
    return fromBlkid(device);
}

} // namespace keepalive
