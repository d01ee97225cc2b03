#include "Choice.h"

#include "DriveLine.h"

namespace keepalive {

bool Choice::minutesInRange(long long minutes)
{
    return minutes >= kMinMinutes && minutes <= kMaxMinutes;
}

int Choice::minutesOrDefault(std::optional<long long> minutes)
{
    return minutes && minutesInRange(*minutes) ? int(*minutes) : kDefaultMinutes;
}

std::string Choice::problem(std::optional<long long> minutes, std::size_t drives)
{
    if (!minutes || !minutesInRange(*minutes))
        return "Minutes between checks: a whole number from 1 to 30.";
    if (drives == 0)
        return "Choose at least one drive.";
    return {};
}

std::string ChoiceEntry::text() const
{
    const std::string name = DriveLine{drive.label, root}.name();
    return root.empty() ? name + " (not connected)" : name;
}

std::vector<ChoiceEntry> choiceEntries(const Choice& current, const std::vector<SeenVolume>& seen,
                                       const std::function<std::string(const std::string& root)>& label)
{
    // Where each chosen drive is now; one there now is listed at its root,
    // kept as it was chosen (Wine's letter-bound GUID path of a drive that
    // moved is not taken for its own).
    std::vector<std::optional<std::string>> at;
    for (const Choice::Drive& d : current.drives)
        at.push_back(locateVolume(d.volume, seen));
    std::vector<ChoiceEntry> entries;
    for (const SeenVolume& v : seen) {
        ChoiceEntry entry{{{v.guidPath, v.serial}, label(v.root)}, v.root};
        for (std::size_t i = 0; i < at.size() && !entry.selected; ++i)
            if (at[i] == v.root) {
                entry.drive = current.drives[i];
                entry.selected = true;
            }
        entries.push_back(std::move(entry));
    }
    for (std::size_t i = 0; i < at.size(); ++i)
        if (!at[i])
            entries.push_back({current.drives[i], "", true});
    return entries;
}

} // namespace keepalive
