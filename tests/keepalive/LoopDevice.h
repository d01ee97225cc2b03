#pragma once

#include <string>

// A filesystem image of its own on a loop device, mounted on a scratch
// directory; unmounted and detached again however the test ends.
class LoopDevice {
public:
    // fsType: "ext4", "exfat" (through exfat-fuse) or "ntfs" (through ntfs-3g);
    // label: the volume label mkfs gives it, none when empty; imageDir: where
    // the image lies (on another drive), beside the mount point when empty.
    LoopDevice(std::string fsType, int sizeMiB, bool readOnly = false, const std::string& label = "NORVANE",
               const std::string& imageDir = {});
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    // Why this machine cannot run it (not root, a tool missing); empty when it can.
    static std::string unavailableReason(const std::string& fsType);

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    const std::string& mountPoint() const { return m_mountPoint; }
    const std::string& device() const { return m_device; }

    // Completed write requests of the device, from /sys/block/loopN/stat.
    long writesCompleted() const;

    void unmount();
    // Unmounted, then mounted at dir (a directory of the test's), which is
    // its mount point from then on.
    bool mountAt(const std::string& dir);
    // Unmounted and its image attached to another loop device, as a stick
    // plugged in again comes back under another /dev name; mounted again.
    bool replug();
    // The volume's UUID, as blkid reads it.
    std::string uuid() const;

private:
    bool run(const std::string& command);
    bool mount();

    std::string m_fsType;
    std::string m_dir;
    std::string m_image;
    std::string m_mountPoint;
    std::string m_device;
    std::string m_error;
    bool m_mounted = false;
    bool m_readOnly = false;
};
