#include "AboutVORN.h"
#include "FakeFileSystem.h"
#include "HelpDialog.h"
#include "KeepAliveApp.h"
#include "KeepAliveDialog.h"
#include "ModalCloser.h"

#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

const bool controlsReady = (KeepAliveApp::InitControls(), true);

constexpr UINT WM_KEYF1 = 0x004D; // what the system sends the focused window for F1

// The name a screen reader reads for a control, through the platform's own
// accessibility objects.
std::string msaaName(HWND control)
{
    // The IID by value: oleacc's import library hands out a thunk for its data.
    IAccessible* acc = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&acc))))
        return "<no accessible object>";
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT hr = acc->get_accName(self, &name);
    acc->Release();
    if (hr != S_OK || !name)
        return "<no name>";
    char text[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, name, -1, text, sizeof text, nullptr, nullptr);
    SysFreeString(name);
    return text;
}

// A control's name and value as a screen reader reads them.
std::pair<std::string, std::wstring> msaaNameAndValue(HWND control)
{
    IAccessible* acc = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&acc))))
        return {"<no accessible object>", L""};
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR value = nullptr;
    acc->get_accValue(self, &value);
    acc->Release();
    std::wstring read = value ? std::wstring(value, SysStringLen(value)) : L"<no value>";
    SysFreeString(value);
    return {msaaName(control), read};
}

std::wstring wholeText(HWND control)
{
    std::wstring text(std::size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(control, text.data(), int(text.size()))));
    return text;
}

class AccessibilityTest : public testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        KeepAliveDialog::Engine engine;
        engine.fileSystem = &fs;
        engine.driveList = [](const keepalive::VolumeNames&) { return std::vector<std::string>{"E:\\Music (E:)"}; };
        dialog = std::make_unique<KeepAliveDialog>(engine);
        ASSERT_TRUE(dialog->Create());
    }
    void TearDown() override
    {
        dialog.reset();
        CoUninitialize();
    }

    FakeFileSystem fs;
    std::unique_ptr<KeepAliveDialog> dialog;
};

// F1 reaches the dialog as WM_HELP from whichever control has the focus,
// through the controls' own default handling.
TEST_F(AccessibilityTest, F1FromEveryTabStopOpensTheInstructions)
{
    for (int id : {IDCANCEL, 1000, 1003, 1004, 1007, 1012}) {
        SCOPED_TRACE(id);
        HWND focus = dialog->item(id);
        if (HWND edit = GetWindow(focus, GW_CHILD)) // a combo box's edit takes its focus
            focus = edit;
        ModalCloser closer(dialog->hwnd());
        SendMessageA(focus, WM_KEYF1, 0, 0);
        ASSERT_EQ(closer.seen.size(), 1u);
        EXPECT_EQ(closer.seen[0].title, "");
        const auto& ids = closer.seen[0].controls;
        EXPECT_NE(std::find(ids.begin(), ids.end(), 1016), ids.end());
        EXPECT_TRUE(closer.seen[0].ownerDisabled);
    }
}

// The system hands F1 in an owned dialog on to its owner: the main window
// opens nothing over a dialog of its own.
TEST_F(AccessibilityTest, F1InTheAboutOrInstructionsDialogOpensNothingMore)
{
    AboutVORN about;
    HelpDialog help;
    for (Dialog* owned : {static_cast<Dialog*>(&about), static_cast<Dialog*>(&help)}) {
        ASSERT_TRUE(owned->Create(dialog->hwnd()));
        ModalCloser closer(dialog->hwnd());
        SendMessageA(owned->item(IDOK), WM_KEYF1, 0, 0);
        EXPECT_TRUE(closer.seen.empty());
        DestroyWindow(owned->hwnd());
    }
}

// Names a screen reader gets from the platform: a button's text, the label
// just before an edit box, and the banner's title in place of the
// template's placeholder text.
TEST_F(AccessibilityTest, ScreenReaderNamesFromTextsAndLabels)
{
    const struct { int id; const char* name; } rows[] = {
        {IDCANCEL, "Close"},
        {1007, "Start Timer"},
        {1003, "Timer (mins):"},
        {1005, "Norvane"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(msaaName(dialog->item(row.id)), row.name);
    }
    // What the dialog itself reads of the banner stays the whole title.
    char text[4] = {};
    EXPECT_EQ(GetWindowTextA(dialog->item(1005), text, sizeof text), 3);
    EXPECT_STREQ(text, "Nor");
    EXPECT_EQ(GetWindowTextLengthA(dialog->item(1005)), 7);
}

// Every field a screen reader reads is named and its value is its whole text,
// the long texts of both dialogs past any fixed buffer and the drive field's
// edit as well as its combo box.
TEST_F(AccessibilityTest, EveryFieldReadsWholeByItsName)
{
    AboutVORN about;
    HelpDialog help;
    ASSERT_TRUE(about.Create(dialog->hwnd()));
    ASSERT_TRUE(help.Create(dialog->hwnd()));
    HWND combo = dialog->item(1012);
    SetWindowTextA(dialog->item(1000), "Drive checked at: 07:30:51");
    const struct {
        const char* field;
        HWND control;
        const char* name;
    } rows[] = {
        {"status", dialog->item(1000), "Status"},
        {"minutes", dialog->item(1003), "Timer (mins):"},
        {"drive list", combo, "Choose drive to check:"},
        {"drive field", GetWindow(combo, GW_CHILD), "Choose drive to check:"},
        {"terms", about.item(1010), "Terms of Use"},
        {"instructions", help.item(1016), "Instructions"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        const auto [name, value] = msaaNameAndValue(row.control);
        EXPECT_EQ(name, row.name);
        EXPECT_FALSE(value.empty());
        EXPECT_EQ(value, wholeText(row.control));
    }
    EXPECT_GT(wholeText(help.item(1016)).size(), 1024u); // past the system's own buffer
    DestroyWindow(help.hwnd());
    DestroyWindow(about.hwnd());
}

} // namespace
