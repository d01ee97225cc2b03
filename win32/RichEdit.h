#pragma once

// The rich edit control of the About and instructions dialogs ("RichEdit20A",
// which riched20.dll registers; riched32.dll alone may not), loaded from
// System32 when a dialog that holds one first opens: the main window needs
// neither it nor the script engine (usp10) it brings along.
namespace richEdit {

// Registers the class once; false if the library is missing.
bool load();

} // namespace richEdit
