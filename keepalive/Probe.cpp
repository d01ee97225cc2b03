#include "Probe.h"

#include "TimeFormat.h"

namespace keepalive {

namespace {

// Between the error and the note on a file left behind: a paragraph in the
// box, two spaces in one line.
constexpr std::string_view kBoxBreak = "\n\n";
constexpr std::string_view kLineBreak = "  ";

ProbeOutcome createFailed(ProbeOutcome outcome)
{
    outcome.status = ProbeStatus::CreateFailed;
    outcome.statusText = kCreateErrorText;
    return outcome;
}

// A step after the creation failed. What is still ours is closed and
// removed, so that the probe leaves nothing behind if it still can.
ProbeOutcome fileError(ProbeOutcome& outcome, FileSystem& fs, FileStep step, FileError error,
                       std::string errorPath, std::optional<FileSystem::Handle> openHandle)
{
    if (openHandle)
        fs.close(*openHandle);
    const bool removed = step != FileStep::Remove && !fs.remove(outcome.tempFile);

    outcome.status = ProbeStatus::FileError;
    outcome.failedStep = step;
    outcome.error = error;
    outcome.errorPath = std::move(errorPath);
    outcome.errorText = fileErrorText(error.kind, outcome.errorPath);
    outcome.leftBehind = !removed;
    if (outcome.leftBehind)
        outcome.errorText += std::string(kBoxBreak) + "The probe file " + fs.fullPath(outcome.tempFile)
            + " could not be removed and stays on the drive.";
    return std::move(outcome);
}

} // namespace

std::string probeFileName(std::int64_t reading)
{
    return "VORN-" + formatLocalTime(reading, "%H%M%S") + ".txt";
}

ProbeOutcome probeDrive(const std::string& driveText, std::int64_t reading, FileSystem& fs)
{
    return probeRoot(driveRoot(driveText, fs), reading, fs);
}

ProbeOutcome probeRoot(const DriveRoot& root, std::int64_t reading, FileSystem& fs)
{
    ProbeOutcome outcome;
    outcome.tempFile = root.root + probeFileName(reading);

    // Never fall back to whatever filesystem lies beneath a vanished drive.
    if (root.gone)
        return createFailed(std::move(outcome));

    const FileSystem::OpenResult opened = fs.openProbeFile(outcome.tempFile, kProbeLine, root.mountId, root.deviceNumber);
    if (!opened.handle)
        return createFailed(std::move(outcome));
    const FileSystem::Handle handle = *opened.handle;

    // The line goes to the system in one write, which returns once it has
    // reached the device.
    if (const FileError e = fs.write(handle, kProbeLine))
        return fileError(outcome, fs, FileStep::Flush, e, fs.fullPath(outcome.tempFile), handle);
    if (const FileError e = fs.close(handle))
        return fileError(outcome, fs, FileStep::Close, e, fs.fullPath(outcome.tempFile), {});
    if (const FileError e = fs.remove(outcome.tempFile))
        return fileError(outcome, fs, FileStep::Remove, e, outcome.tempFile, {});

    outcome.status = ProbeStatus::Checked;
    outcome.statusText = "Drive checked at: " + formatLocalTime(reading, "%H:%M:%S");
    return outcome;
}

std::string errorLine(const ProbeOutcome& outcome)
{
    // Only the break after the error: a path keeps whatever it holds.
    const std::string error = fileErrorText(outcome.error.kind, outcome.errorPath);
    if (outcome.errorText.size() <= error.size() + kBoxBreak.size())
        return error;
    return error + std::string(kLineBreak) + outcome.errorText.substr(error.size() + kBoxBreak.size());
}

} // namespace keepalive
