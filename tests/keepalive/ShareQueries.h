#pragma once

#include "keepalive/VolumeQueries.h"

#include <cstdint>
#include <vector>

// The volume questions answered as a network share answers them, for the
// folders whose serial Wine reads as one of shares (Wine maps no network
// share): a network drive with no volume GUID path, and its serial only
// where the share gives one. Every other volume is the system's.
class ShareQueries : public keepalive::VolumeQueries {
public:
    ShareQueries(std::vector<std::uint32_t> shares, bool givesSerial);

    bool serial(void* handle, std::uint32_t& serial) const override;
    bool guidPath(void* handle, std::wstring& path) const override;
    bool mountedVolume(const std::string& root, std::string& guidPath) const override;
    unsigned driveType(const std::string& root) const override;

private:
    bool isShare(void* handle) const;
    bool isShare(const std::string& root) const;
    std::vector<std::uint32_t> m_shares;
    bool m_givesSerial;
};
