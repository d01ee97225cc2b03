# cmake -DPROGRAM=... -DINCLUDE=... -DNAME=... -DOUTPUT=... -P HelpManPage.cmake
# A manual page made by help2man from the program's --help and --version and
# the include file's own sections. The "Exit status:" paragraph of --help,
# which help2man keeps as a subsection, is the page's EXIT STATUS section;
# its "Options:" paragraph is the OPTIONS section.
execute_process(
    COMMAND help2man --no-info --no-discard-stderr --section=1 --name=${NAME} --include=${INCLUDE} ${PROGRAM}
    OUTPUT_VARIABLE page
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man ${PROGRAM} failed: ${result}")
endif()
string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" page "${page}")
# Without them the options and exit codes would read as the description.
foreach(section OPTIONS "\"EXIT STATUS\"")
    if(NOT page MATCHES "\n\\.SH ${section}\n")
        message(FATAL_ERROR "help2man found no ${section} section in ${PROGRAM} --help")
    endif()
endforeach()
file(WRITE ${OUTPUT} "${page}")
