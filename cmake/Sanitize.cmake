# NORVANE_SANITIZE=address,undefined or =thread: every target built with the
# sanitizers named. Errors stop the program (UBSan does not recover), so a
# finding fails its test. On Windows (MinGW-w64) there is no sanitizer
# runtime: "undefined" traps instead, and nothing else is supported.
set(NORVANE_SANITIZE "" CACHE STRING
    "Sanitizers to build with, as -fsanitize takes them (address,undefined or thread)")
if(NOT NORVANE_SANITIZE)
    return()
endif()
if(WIN32)
    if(NOT NORVANE_SANITIZE STREQUAL "undefined")
        message(FATAL_ERROR "NORVANE_SANITIZE: only \"undefined\" (trapping) builds for Windows")
    endif()
    add_compile_options(-fsanitize=undefined -fsanitize-undefined-trap-on-error)
    add_link_options(-fsanitize=undefined -fsanitize-undefined-trap-on-error)
    return()
endif()
add_compile_options(-fsanitize=${NORVANE_SANITIZE} -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=${NORVANE_SANITIZE} -fno-sanitize-recover=all)
