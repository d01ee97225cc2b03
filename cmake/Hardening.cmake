# The usual hardening of a Debian build for every build with GCC, also when no
# dpkg-buildflags are given (build-release/, cmake --install). Flags already in
# the caller's CMAKE_CXX_FLAGS or linker flags (dpkg-buildflags puts them
# there) are not given twice, and _FORTIFY_SOURCE not with a second value.
set(NORVANE_FORTIFIED 0)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
endif()

# Adds each compile option the caller's flags do not already have.
function(norvane_add_missing_compile_options)
    foreach(option IN LISTS ARGN)
        string(FIND " ${CMAKE_CXX_FLAGS} " " ${option} " found)
        if(found EQUAL -1)
            add_compile_options(${option})
        endif()
    endforeach()
endfunction()

# Fortified functions need optimisation; a Debug build has none. ASan and
# TSan check the plain functions: their fortified twins would go unchecked.
# NORVANE_FORTIFIED says, as 1 or 0, whether the programs have them.
string(FIND "${CMAKE_CXX_FLAGS}" "_FORTIFY_SOURCE" fortify_given)
if(NORVANE_SANITIZE MATCHES "address|thread")
    add_compile_options(-U_FORTIFY_SOURCE)
elseif(fortify_given EQUAL -1)
    set(NORVANE_FORTIFIED $<IF:$<CONFIG:Release,RelWithDebInfo,MinSizeRel>,1,0>)
    add_compile_definitions($<$<BOOL:${NORVANE_FORTIFIED}>:_FORTIFY_SOURCE=2>)
else()
    set(NORVANE_FORTIFIED 1)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    norvane_add_missing_compile_options(-fstack-protector-strong -fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|i.86|AMD64)$")
        norvane_add_missing_compile_options(-fcf-protection)
    endif()
    # PIE for every program, by the compiler's own check.
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    if(NOT "${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-z,relro")
        add_link_options(LINKER:-z,relro)
    endif()
    if(NOT "${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-z,now")
        add_link_options(LINKER:-z,now)
    endif()
elseif(WIN32)
    # The stack protector's runtime (libssp) links statically with -static,
    # so norvane.exe needs no DLL it did not need before.
    norvane_add_missing_compile_options(-fstack-protector-strong)
    add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        add_link_options(LINKER:--high-entropy-va)
    endif()
endif()
