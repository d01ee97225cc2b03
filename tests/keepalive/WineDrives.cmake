# Maps (MAP=ON) or unmaps the test drives in the Wine prefix: DRIVE to the
# directory DIR, EMPTY_DRIVE to a directory that does not exist.
string(TOLOWER ${DRIVE} letter)
set(drive ${PREFIX}/dosdevices/${letter}:)
string(TOLOWER ${EMPTY_DRIVE} letter)
set(empty_drive ${PREFIX}/dosdevices/${letter}:)
file(REMOVE ${drive} ${empty_drive})
file(REMOVE_RECURSE ${DIR})
if(MAP)
    file(MAKE_DIRECTORY ${DIR})
    file(CREATE_LINK ${DIR} ${drive} SYMBOLIC)
    file(CREATE_LINK ${DIR}-missing ${empty_drive} SYMBOLIC)
endif()
