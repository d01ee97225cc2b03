/*
 * Keeps a drive choice as a small registry tree, load turning the stored wide strings into the
 * UTF-8 that Choice carries and save turning them back. Each call opens the keys afresh, so the
 * object holds only the root and the path. load makes do with what it finds, while save drops the
 * old drives before it writes and stops at the first value refused.
 */
#include "ChoiceStore.h"

#include "RegistryKey.h"
#include "WideText.h"

#include <algorithm>

ChoiceStore::ChoiceStore(HKEY root, std::wstring key)
    : m_root(root)
    , m_key(std::move(key))
{
}

Choice ChoiceStore::load() const
{
    Choice choice;
    const RegistryKey key(m_root, m_key, false);
    // No key to open gives a default-made Choice, not an error.
    if (!key.isOpen())
        return choice;
    const std::optional<DWORD> minutes = key.dword(L"Minutes");
    choice.minutes = Choice::minutesOrDefault(minutes ? std::optional<long long>(*minutes) : std::nullopt);
    const RegistryKey drives(key.handle(), L"Drives", false);
    // Subkeys are named by number; their order is the order chosen.
    std::vector<std::wstring> names = drives.subkeys();
    // Shorter names first, so "2" comes before "10"; plain text order would put "10" first.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::wstring& name : names) {
        const RegistryKey drive(drives.handle(), name, false);
        const std::optional<std::wstring> path = drive.string(L"VolumePath");
        if (!path || path->empty())
            continue;
        Choice::Drive d;
        d.volume.guidPath = utf8Text(*path);
        d.volume.serial = drive.dword(L"Serial").value_or(0);
        d.label = utf8Text(drive.string(L"Label").value_or(L""));
        choice.drives.push_back(std::move(d));
    }
    return choice;
}

bool ChoiceStore::save(const Choice& choice) const
{
    const RegistryKey key(m_root, m_key, true);
    // The old subkeys go first: saving two drives over three would otherwise leave "2" behind, and
    // load would read it back as chosen.
    if (!key.isOpen() || !RegistryKey::removeTree(key.handle(), L"Drives"))
        return false;
    bool saved = key.setDword(L"Minutes", DWORD(choice.minutes));
    const RegistryKey drives(key.handle(), L"Drives", true);
    saved &= drives.isOpen();
    for (std::size_t i = 0; saved && i < choice.drives.size(); ++i) {
        const RegistryKey drive(drives.handle(), std::to_wstring(i), true);
        saved &= drive.setString(L"VolumePath", wideText(choice.drives[i].volume.guidPath))
            && drive.setDword(L"Serial", choice.drives[i].volume.serial)
            && drive.setString(L"Label", wideText(choice.drives[i].label));
    }
    return saved;
}
