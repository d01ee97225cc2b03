#pragma once

#include <string>

// Points a drive letter at unixDir through Wine's mount manager, as winecfg
// does; an empty unixDir takes the letter away. Running programs see the
// change at once, with the serial number and label Wine reads from the
// folder's .windows-serial (hex) and .windows-label. False, with the last
// error set, where there is no Wine mount manager to ask.
bool defineWineDrive(char letter, const std::string& unixDir);
