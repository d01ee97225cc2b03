/*
 * Turns the argument list into an Options in one pass, then checks the combination once the
 * arguments are read, so that --list may come before or after what it excludes. The first fault
 * ends the work with a fresh Options holding the message, and help or version returns before the
 * later checks. Arguments quoted in a message go through escapeControls first.
 */
#include "Options.h"

#include "ControlEscape.h"

#include "keepalive/RunState.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace {

using keepalive::RunState;

// Whole minutes as the window's slider has them ("5"), or whole seconds
// with an s after them ("45s"); no sign, space or fraction.
std::optional<std::chrono::seconds> parseInterval(std::string_view text)
{
    const bool seconds = text.ends_with('s');
    if (seconds)
        text.remove_suffix(1);
    const char* end = text.data() + text.size();
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars itself takes a minus sign and stops at the first character that is no digit, so
    // "5m" leaves ptr before end; a number too big sets ec. The empty test also covers a bare "s".
    if (text.empty() || text.front() == '-' || ec != std::errc{} || ptr != end)
        return std::nullopt;
    if (seconds) {
        if (value < Options::kShortestInterval.count() || value > Options::kLongestInterval.count())
            return std::nullopt;
        return std::chrono::seconds(value);
    }
    if (value < RunState::kMinMinutes || value > RunState::kMaxMinutes)
        return std::nullopt;
    // The result is in seconds either way: "5" gives 300, "45s" gives 45.
    return std::chrono::minutes(value);
}

Options failed(std::string why)
{
    Options o;
    o.error = std::move(why);
    return o;
}

} // namespace

Options Options::parse(const std::vector<std::string>& args)
{
    Options o;
    bool list = false, intervalGiven = false, optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty argument count as drives here, the empty one to be refused
        // further down. After "--", so does anything that begins with a dash.
        if (optionsEnded || a.empty() || a.front() != '-' || a == "-") {
            o.drives.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            o.action = Action::Help;
            return o;
        } else if (a == "--version") {
            o.action = Action::Version;
            return o;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--once") {
            o.once = true;
        } else if (a == "--mount-point") {
            o.mountPoints = true;
        } else if (a == "--interval" || a.starts_with("--interval=")) {
            std::string value;
            if (a == "--interval") {
                // The next argument is the value whatever it looks like: "--interval --once"
                // complains of '--once' as an interval.
                if (++i == args.size())
                    return failed("--interval needs a number of minutes, or of seconds as in 45s");
                value = args[i];
            } else {
                value = a.substr(a.find('=') + 1);
            }
            const std::optional<std::chrono::seconds> interval = parseInterval(value);
            if (!interval)
                return failed("--interval takes whole minutes from " + std::to_string(RunState::kMinMinutes) + " to "
                              + std::to_string(RunState::kMaxMinutes) + ", or seconds from "
                              + std::to_string(kShortestInterval.count()) + "s to "
                              + std::to_string(kLongestInterval.count()) + "s, not '" + escapeControls(value) + "'");
            // A repeated option overwrites the earlier value, so the last interval wins.
            o.interval = *interval;
            intervalGiven = true;
        } else {
            return failed("unknown option '" + escapeControls(a) + "'");
        }
    }
    if (list) {
        if (!o.drives.empty() || o.once || intervalGiven || o.mountPoints)
            return failed("--list takes no DRIVE, --once, --interval or --mount-point");
        o.action = Action::List;
        return o;
    }
    if (o.drives.empty())
        return failed("no DRIVE given");
    for (const std::string& d : o.drives) {
        if (d.empty())
            return failed("an empty DRIVE names no drive");
        // Relative to what? A service's working directory is nobody's drive.
        if (o.mountPoints && d.front() != '/')
            return failed("--mount-point takes absolute paths, not '" + escapeControls(d) + "'");
        // With --mount-point a UUID= drive has already failed the test for a leading slash.
        if (const std::optional<std::string> uuid = volumeUuid(d); uuid && uuid->empty())
            return failed("UUID= needs the volume's UUID, as norvane-cli --list prints it");
    }
    return o;
}

// No value means the drive is not given by UUID; an empty string means "UUID=" with nothing after
// it, which parse refuses. On Windows the prefix has no special meaning here.
std::optional<std::string> Options::volumeUuid(const std::string& drive)
{
#ifdef _WIN32
    (void)drive;
    return std::nullopt;
#else
    constexpr std::string_view prefix = "UUID=";
    if (!drive.starts_with(prefix))
        return std::nullopt;
    return drive.substr(prefix.size());
#endif
}

std::string usageLine()
{
    const std::string name = kProgramName;
    return "Usage: " + name + " [--interval MINUTES] [--once] [--mount-point] DRIVE...\n"
           "   or: " + name + " --list | --help | --version\n";
}
