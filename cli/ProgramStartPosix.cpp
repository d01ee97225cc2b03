/*
 * Copies the arguments and hands back the exit code unchanged.
 */
#include "ProgramStart.h"

std::vector<std::string> programStart(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

int programEnd(int exitCode)
{
    return exitCode;
}
