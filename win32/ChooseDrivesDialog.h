#pragma once

#include "ChoiceStore.h"
#include "Dialog.h"

#include <functional>
#include <string>
#include <vector>

// "Choose drives…": the drives there now, and the chosen ones that are not,
// any number of them selected, and the minutes between checks. OK hands the
// choice to save, and stays open with the reason when it cannot be taken.
class ChooseDrivesDialog : public Dialog {
public:
    static constexpr int IDD = 140;
    static constexpr int IDC_DRIVES = 1101;
    static constexpr int IDC_MINUTES = 1102;
    static constexpr int IDC_MINUTES_SPIN = 1103;
    static constexpr int IDC_PROBLEM = 1104;

    using Entry = keepalive::ChoiceEntry;
    using Save = std::function<bool(const Choice&)>;

    ChooseDrivesDialog(Choice current, std::vector<keepalive::SeenVolume> seen, Save save);

    // The list: what is there now, then what was chosen and is away.
    const std::vector<Entry>& entries() const { return m_entries; }

protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void onInit();
    void onOk();

    Choice m_current;
    std::vector<Entry> m_entries;
    Save m_save;
};
