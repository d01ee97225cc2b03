/*
 * Formats an image file on a loop device and mounts it, then takes it all down again, by shelling
 * out to the system tools. The constructor works through directory, image, loop device, mkfs and
 * mount in that order and returns at the first step that fails, with the reason in m_error, which
 * ok() tests. run() judges a command by its exit status, while capture() hands back what it
 * printed. m_mounted and m_device record what is held at the moment, and unmounting, moving,
 * replugging and the destructor go by them.
 */
#include "LoopDevice.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string capture(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 256> buf{};
        while (fgets(buf.data(), buf.size(), p))
            out += buf.data();
        pclose(p);
    }
    // The name from losetup arrives as "/dev/loop7\n" and is pasted into later commands, and run()
    // compares its last line with "rc=0" exactly, so the line end has to go.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool hasTool(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string mkfsCommand(const std::string& fsType, const std::string& device, const std::string& label)
{
    // Labels here are the tests' own, without quotes.
    const std::string l = label.empty() ? "" : "-L '" + label + "' ";
    // All of ext4's tables written now, so that no lazy writes come later.
    if (fsType == "ext4")
        return "mkfs.ext4 -q -F -m 0 -E lazy_itable_init=0,lazy_journal_init=0 " + l + device;
    if (fsType == "exfat")
        return "mkfs.exfat " + l + device;
    // mkfs.ntfs draws the serial from the clock's second: two made in one
    // second would be one volume by it.
    return "mkfs.ntfs -q -F -f " + l + device + " && ntfslabel -q --new-serial " + device;
}

std::string mountCommand(const std::string& fsType, const std::string& device, const std::string& dir, bool ro)
{
    const std::string opt = ro ? " -o ro" : "";
    if (fsType == "ext4")
        return "mount -t ext4" + opt + " " + device + " " + dir;
    if (fsType == "exfat")
        return "mount.exfat-fuse" + opt + " " + device + " " + dir;
    return "ntfs-3g" + opt + " " + device + " " + dir;
}

} // namespace

std::string LoopDevice::unavailableReason(const std::string& fsType)
{
    if (geteuid() != 0)
        return "needs root to make and mount loop devices";
    // A type that is neither ext4 nor exfat counts as ntfs, here as in mkfsCommand and
    // mountCommand.
    const std::vector<std::string> tools = fsType == "ext4" ? std::vector<std::string>{"mkfs.ext4"}
        : fsType == "exfat" ? std::vector<std::string>{"mkfs.exfat", "mount.exfat-fuse"}
                            : std::vector<std::string>{"mkfs.ntfs", "ntfs-3g"};
    std::string missing;
    for (const std::string& tool : tools)
        if (!hasTool(tool))
            missing += " " + tool;
    if (!missing.empty())
        return "missing" + missing + " (install e2fsprogs, exfatprogs, exfat-fuse, ntfs-3g)";
    if (!fs::exists("/dev/loop-control"))
        return "this machine has no loop devices";
    return {};
}

LoopDevice::LoopDevice(std::string fsType, int sizeMiB, bool readOnly, const std::string& label,
                       const std::string& imageDir)
    : m_fsType(std::move(fsType))
{
    char tmpl[] = "/tmp/norvane-loop-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_error = "mkdtemp failed";
        return;
    }
    m_dir = tmpl;
    // An image on another drive takes the scratch directory's unique name, so that several can lie
    // side by side: /tmp/norvane-loop-Ab12Cd gives norvane-loop-Ab12Cd.img.
    m_image = imageDir.empty() ? m_dir + "/image" : imageDir + "/" + fs::path(m_dir).filename().string() + ".img";
    m_mountPoint = m_dir + "/mnt";
    fs::create_directory(m_mountPoint);
    if (!run("truncate -s " + std::to_string(sizeMiB) + "M " + m_image))
        return;
    m_device = capture("losetup --find --show " + m_image);
    if (m_device.rfind("/dev/loop", 0) != 0) {
        m_error = "losetup failed: " + m_device;
        // Cleared so that the destructor has no device to detach.
        m_device.clear();
        return;
    }
    // Labels are UTF-8: mkfs.exfat refuses them in the C locale a bare
    // machine or a service runs in.
    if (!run("export LC_ALL=C.UTF-8; " + mkfsCommand(m_fsType, m_device, label)))
        return;
    // Set before mount(), which reads it; the volume is formatted through a writable device either
    // way.
    m_readOnly = readOnly;
    mount();
}

bool LoopDevice::mount()
{
    m_mounted = run(mountCommand(m_fsType, m_device, m_mountPoint, m_readOnly));
    return m_mounted;
}

bool LoopDevice::mountAt(const std::string& dir)
{
    unmount();
    // unmount() returns nothing, so m_mounted tells whether it worked. The old mount point must
    // not be forgotten while the drive is still there.
    if (m_mounted)
        return false;
    m_mountPoint = dir;
    return mount();
}

bool LoopDevice::replug()
{
    unmount();
    if (m_mounted)
        return false;
    // Attached anew before the old device goes, so that the name differs.
    const std::string device = capture("losetup --find --show " + m_image);
    if (device.rfind("/dev/loop", 0) != 0 || device == m_device) {
        m_error = "losetup failed: " + device;
        return false;
    }
    run("losetup -d " + m_device);
    m_device = device;
    return mount();
}

std::string LoopDevice::uuid() const
{
    // With -p blkid probes the device itself and bypasses its cache, which could still describe an
    // earlier volume under that name.
    return capture("blkid -p -s UUID -o value " + m_device);
}

LoopDevice::~LoopDevice()
{
    unmount();
    if (!m_device.empty())
        std::system(("losetup -d " + m_device + " >/dev/null 2>&1").c_str());
    // An image on another drive lies outside m_dir, so the remove_all below would not reach it.
    if (!m_mounted && !m_image.starts_with(m_dir + "/")) {
        std::error_code ec;
        fs::remove(m_image, ec);
    }
    // Never clear a directory that still has the drive mounted in it.
    if (!m_dir.empty() && !m_mounted) {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
}

void LoopDevice::unmount()
{
    // A FUSE daemon or a late closer can hold the mount for a moment.
    for (int attempt = 0; m_mounted && attempt < 5; ++attempt) {
        if (run("umount " + m_mountPoint))
            m_mounted = false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!m_mounted)
        return;
    std::cerr << "LoopDevice: " << m_error << "; unmounting lazily\n";
    // A lazy unmount takes the mount out of the directory tree at once and finishes when its last
    // user lets go, so the scratch directory may then be cleared.
    if (run("umount -l " + m_mountPoint))
        m_mounted = false;
    else
        std::cerr << "LoopDevice: left mounted: " << m_error << '\n';
}

long LoopDevice::writesCompleted() const
{
    std::ifstream stat("/sys/block/" + fs::path(m_device).filename().string() + "/stat");
    // The fifth number in the stat file is the count of completed writes, after four about reads.
    // If the file cannot be read, the zeros stay and the result is 0.
    long fields[5] = {};
    for (long& f : fields)
        stat >> f;
    return fields[4];
}

bool LoopDevice::run(const std::string& command)
{
    // The shell prints the exit status as the last line, and rfind skips any "rc=" in the
    // command's own output. A busy umount ends in "rc=32", which is not "rc=0", so the whole
    // output goes into m_error.
    const std::string out = capture(command + " 2>&1; echo \"rc=$?\"");
    const std::size_t rc = out.rfind("rc=");
    if (rc != std::string::npos && out.substr(rc) == "rc=0")
        return true;
    m_error = command + ": " + out;
    return false;
}
