/*
 * Words one drive's state as a line and joins such lines into the tooltip. tooltipText builds on
 * text, and text on name; each line is widened before it is measured, as the limit counts UTF-16
 * units.
 */
#include "DriveLine.h"

#include "WideText.h"

#include "keepalive/TimeFormat.h"

std::string DriveLine::name() const
{
    // "E:\" shortens to "E:", while a root without a colon in second place is kept whole.
    const std::string letter = root.size() >= 2 && root[1] == ':' ? root.substr(0, 2) : root;
    if (letter.empty())
        return label.empty() ? "Drive" : label;
    return label.empty() ? letter : label + " (" + letter + ")";
}

std::string DriveLine::text() const
{
    const std::string at = keepalive::formatLocalTime(reading, "%H:%M");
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

std::wstring tooltipText(const std::vector<DriveLine>& drives, std::size_t limit)
{
    std::wstring tip = L"Norvane";
    for (const DriveLine& d : drives)
        tip += L"\n" + wideText(d.text());
    if (limit == 0)
        return {};
    // Strictly less, to leave room for the terminator: at 128, a tip of 127 units stays whole, and
    // one of 128 becomes 126 and the ellipsis.
    if (tip.size() < limit)
        return tip;
    std::size_t keep = limit - 2; // room for "…" and the terminator
    // A surrogate pair is one character.
    if (keep > 0 && tip[keep - 1] >= 0xD800 && tip[keep - 1] <= 0xDBFF)
        --keep;
    tip.resize(keep);
    return tip + L"\u2026";
}
