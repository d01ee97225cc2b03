#pragma once

#include "DriveRoot.h"
#include "FileError.h"
#include "FileSystem.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace keepalive {

inline constexpr std::string_view kProbeLine = "VORN test file, used for keeping drive spinning";
inline constexpr const char* kCheckedFormat = "Drive checked at: %s";
inline constexpr const char* kCreateErrorText = "Error creating temp file";
// What a line adds where the drive chosen is not what is mounted there, or
// a volume followed by its UUID is mounted nowhere; the window says only
// kCreateErrorText.
inline constexpr const char* kOtherVolumeText = "Error creating temp file: another drive is mounted there";
inline constexpr const char* kMountedNowhereText = "Error creating temp file: the drive is mounted nowhere";
// A drive that has not answered a probe within this time is not responding.
inline constexpr std::chrono::seconds kNotRespondingAfter{10};

enum class ProbeStatus {
    Checked,      // created, written, flushed, closed and deleted
    CreateFailed, // "Error creating temp file"; nothing was touched
    FileError,    // a step after the creation failed; the error box reports it
};

enum class FileStep { None, Flush, Close, Remove };

struct ProbeOutcome {
    ProbeStatus status = ProbeStatus::CreateFailed;
    std::string tempFile;   // the path as composed, kept as m_strTempFile is
    std::string statusText; // for the status box; empty after a file error

    // After a file error:
    FileStep failedStep = FileStep::None;
    FileError error;
    std::string errorPath; // %1 of the error text
    std::string errorText; // the error box's text
    bool leftBehind = false; // the probe file could not be removed
};

// The probe file's name at one clock reading: "VORN-" + "%H%M%S" + ".txt".
std::string probeFileName(std::int64_t reading);

// One touch of the drive the text names, at one clock reading.
ProbeOutcome probeDrive(const std::string& driveText, std::int64_t reading, FileSystem& fs);

// One touch of the root a run's target yields; a gone root creates nothing.
ProbeOutcome probeRoot(const DriveRoot& root, std::int64_t reading, FileSystem& fs);

// A file error's box text in one line, for a status box or a log line.
std::string errorLine(const ProbeOutcome& outcome);

} // namespace keepalive
