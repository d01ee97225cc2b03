#pragma once

#include <string>
#include <vector>

// Readies the process for the platform it runs on and gives its arguments,
// the program's name first, as UTF-8. On Windows: DLLs from System32 only,
// no "insert a disk" boxes, the command line read as UTF-16, and std::cout
// and std::cerr that write any name right to a console or a pipe.
std::vector<std::string> programStart(int argc, char** argv);

// What main returns, at the program's end, after the streams are written
// out. The process then ends by the normal exit, which takes the threads left
// behind (a name read or a probe on a drive that does not answer) with it.
int programEnd(int exitCode);
