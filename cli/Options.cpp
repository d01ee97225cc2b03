#include "Options.h"

#include "ControlEscape.h"

#include "keepalive/RunState.h"

#include <charconv>

namespace {

using keepalive::RunState;

// Whole minutes only, as the window's slider.
bool parseMinutes(const std::string& text, int& minutes)
{
    const char* end = text.data() + text.size();
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || ec != std::errc{} || ptr != end)
        return false;
    if (value < RunState::kMinMinutes || value > RunState::kMaxMinutes)
        return false;
    minutes = value;
    return true;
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
    o.minutes = RunState::kInitialMinutes;
    bool list = false, intervalGiven = false, optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
                if (++i == args.size())
                    return failed("--interval needs a number of minutes");
                value = args[i];
            } else {
                value = a.substr(a.find('=') + 1);
            }
            if (!parseMinutes(value, o.minutes))
                return failed("--interval takes whole minutes from " + std::to_string(RunState::kMinMinutes) + " to "
                              + std::to_string(RunState::kMaxMinutes) + ", not '" + escapeControls(value) + "'");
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
    }
    return o;
}

std::string usageLine(const std::string& argv0)
{
    return "Usage: " + argv0 + " [--interval MINUTES] [--once] [--mount-point] DRIVE...\n"
           "       " + argv0 + " --list | --help | --version\n";
}
