#pragma once

#include <windows.h>

#include <string>

// Points a drive letter at unixDir through Wine's mount manager, as winecfg
// does; an empty unixDir takes the letter away. Running programs see the
// change at once, with the serial number and label Wine reads from the
// folder's .windows-serial (hex) and .windows-label. False, with the last
// error set, where there is no Wine mount manager to ask.
bool defineWineDrive(char letter, const std::string& unixDir);

// Waits, a generous while at most, until a handle on the letter's root tells
// serial: Wine's processes learn of a letter defined anew within a second
// or so, and a probe asks through such a handle.
bool waitForSerial(char letter, DWORD serial);

// Takes the letter away, and waits until the folder it pointed at, reached
// by windowsPath, is named by that path again: until Wine's processes learn
// of it, a directory made meanwhile on the same inode would still be taken
// for the letter's.
bool removeWineDrive(char letter, const std::string& windowsPath);

// Where Wine keeps a file of this machine's Windows path; empty outside Wine.
std::string unixPath(const std::string& windowsPath);
