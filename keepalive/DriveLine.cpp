/*
 * Words a drive's state as one line and joins such lines into a tooltip. text() builds on name(),
 * and tooltipText() on text(), so a change of wording reaches the tooltip too. The tooltip is held
 * as UTF-8 bytes but measured in UTF-16 units.
 */
#include "DriveLine.h"

#include "TimeFormat.h"

namespace keepalive {

std::string DriveLine::name() const
{
    std::string where = root;
    // "E:\" becomes "E:" and "/media/dj/MUSIC/" loses its last slash, while a lone "/" stays.
    if (where.size() >= 2 && where[1] == ':')
        where.resize(2);
    else if (where.size() > 1 && where.back() == '/')
        where.pop_back();
    if (where.empty())
        return label.empty() ? "Drive" : label;
    return label.empty() ? where : label + " (" + where + ")";
}

std::string DriveLine::text() const
{
    const std::string at = formatLocalTime(reading, "%H:%M");
    switch (outcome) {
    case Outcome::Checked:
        return name() + " checked at " + at;
    case Outcome::Failed:
        return name() + " failed at " + at + (detail.empty() ? "" : ": " + detail);
    case Outcome::NotThere:
        return name() + " not connected at " + at;
    case Outcome::NotYet:
        break;
    }
    return name() + " not checked yet";
}

namespace {

// UTF-16 units of the UTF-8 character that starts with lead: a four-byte
// one is a surrogate pair.
std::size_t utf16Units(unsigned char lead)
{
    return lead >= 0xF0 ? 2 : 1;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

std::string tooltipText(const std::vector<DriveLine>& drives, std::size_t limit)
{
    std::string tip = "Norvane";
    for (const DriveLine& d : drives)
        tip += "\n" + d.text();
    // Must come before the subtraction below: limit is unsigned, and limit - 2 would wrap round.
    if (limit < 2) // room for the terminator alone
        return {};
    std::size_t units = 0;
    for (const char c : tip)
        if (!isContinuation(static_cast<unsigned char>(c)))
            units += utf16Units(static_cast<unsigned char>(c));
    // Strictly less, to leave a unit for the terminator: with limit 128, 127 units still fit.
    if (units < limit)
        return tip;
    // Whole characters while they leave room for "…" and the terminator.
    std::size_t keep = 0, kept = 0;
    while (keep < tip.size()) {
        const std::size_t n = utf16Units(static_cast<unsigned char>(tip[keep]));
        // With limit 128, kept may reach 126; at 125 a two-unit character is left out whole.
        if (kept + n > limit - 2)
            break;
        kept += n;
        ++keep;
        while (keep < tip.size() && isContinuation(static_cast<unsigned char>(tip[keep])))
            ++keep;
    }
    tip.resize(keep);
    return tip + "\u2026";
}

} // namespace keepalive
