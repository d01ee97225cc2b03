#include "keepalive/SystemDlls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string programFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// A DLL beside the program, named without a path, is what a planted one
// looks like: once the search is limited, nothing but System32 is looked at.
TEST(SystemDlls, ADllBesideTheProgramIsNotFoundByItsName)
{
    const std::string planted = programFolder() + "nv-planted.dll";
    ASSERT_TRUE(CopyFileA(MARKER_DLL, planted.c_str(), FALSE)) << GetLastError();
    useSystemDllsOnly();
    const HMODULE byName = LoadLibraryA("nv-planted.dll");
    const DWORD error = GetLastError();
    if (byName)
        FreeLibrary(byName);
    DeleteFileA(planted.c_str());
    DeleteFileA((planted + ".loaded").c_str());
    EXPECT_EQ(byName, nullptr);
    EXPECT_EQ(error, DWORD(ERROR_MOD_NOT_FOUND));
    // What is in System32 still comes.
    const HMODULE oleacc = loadSystemDll("oleacc.dll");
    EXPECT_NE(oleacc, nullptr);
    if (oleacc)
        FreeLibrary(oleacc);
}

} // namespace
