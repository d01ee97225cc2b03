// norvane-cli's arguments (NUL-separated in the input): what the parse
// accepts is a command that can run, and what it refuses it says in a line
// that reaches the terminal with nothing raw in it.
#include "FuzzSupport.h"

#include "Options.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        args.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    const Options o = Options::parse(args);
    if (!o.error.empty()) {
        FUZZ_CHECK(terminalSafe(o.error));
        return 0;
    }
    switch (o.action) {
    case Options::Action::List:
        FUZZ_CHECK(o.drives.empty() && !o.once && !o.mountPoints);
        break;
    case Options::Action::Run:
        FUZZ_CHECK(!o.drives.empty());
        FUZZ_CHECK(o.interval >= Options::kShortestInterval && o.interval <= Options::kLongestInterval);
        // Parts of a minute only when seconds were asked for.
        FUZZ_CHECK(o.interval % std::chrono::minutes(1) == std::chrono::seconds(0)
                   || std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.ends_with('s'); }));
        for (const std::string& d : o.drives) {
            FUZZ_CHECK(!d.empty());
            FUZZ_CHECK(!o.mountPoints || d.front() == '/');
            FUZZ_CHECK(std::count(args.begin(), args.end(), d) >= std::count(o.drives.begin(), o.drives.end(), d));
        }
        break;
    case Options::Action::Help:
    case Options::Action::Version:
        break;
    }
    return 0;
}
