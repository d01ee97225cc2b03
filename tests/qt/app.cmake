qt_add_executable(tst_keepalivedialog tst_keepalivedialog.cpp ModalWatcher.h)
target_link_libraries(tst_keepalivedialog PRIVATE norvane_app keepalive_fakes keepalive_devices Qt6::Test norvane_warnings)
add_test(NAME tst_keepalivedialog COMMAND tst_keepalivedialog)
set_tests_properties(tst_keepalivedialog PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime_dir};TZ=UTC")

qt_add_executable(tst_secondarydialogs tst_secondarydialogs.cpp ModalWatcher.h)
target_link_libraries(tst_secondarydialogs PRIVATE norvane_app keepalive_fakes Qt6::Test norvane_warnings)
add_test(NAME tst_secondarydialogs COMMAND tst_secondarydialogs)
set_tests_properties(tst_secondarydialogs PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime_dir};TZ=UTC")

foreach(name tst_dialoglook tst_drivelistfollowsmounts)
    qt_add_executable(${name} ${name}.cpp)
    target_link_libraries(${name} PRIVATE norvane_app keepalive_fakes Qt6::Test norvane_warnings)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime_dir};TZ=UTC")
endforeach()
# Mounts a scratch drive: not beside the tests that read the machine's mounts.
set_tests_properties(tst_drivelistfollowsmounts PROPERTIES RUN_SERIAL TRUE)

# The real program in a real window under Xvfb.
add_test(NAME window_end_to_end
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_end_to_end.sh $<TARGET_FILE:norvane>)
set_tests_properties(window_end_to_end PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)

# Beside a real drive that stops answering; needs root, skips otherwise.
qt_add_executable(tst_frozendrive tst_frozendrive.cpp)
target_link_libraries(tst_frozendrive PRIVATE norvane_app keepalive_devices Qt6::Test norvane_warnings)
add_test(NAME tst_frozendrive
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/skipped-unless-failed.sh "SKIP   :" $<TARGET_FILE:tst_frozendrive>)
set_tests_properties(tst_frozendrive PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime_dir};TZ=UTC")

# Names, roles and actions for screen readers, and F1.
qt_add_executable(tst_accessibility tst_accessibility.cpp ModalWatcher.h)
target_link_libraries(tst_accessibility PRIVATE norvane_app keepalive_fakes Qt6::Test norvane_warnings)
add_test(NAME tst_accessibility COMMAND tst_accessibility)
set_tests_properties(tst_accessibility PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime_dir}")

# Each status line as a reader is told it, with Qt's accessibility switched on
# as a running reader switches it on (Qt's platform layer: its private headers).
qt_add_executable(tst_statusannouncer tst_statusannouncer.cpp ModalWatcher.h)
target_link_libraries(tst_statusannouncer PRIVATE norvane_app keepalive_fakes Qt6::Test Qt6::GuiPrivate norvane_warnings)
add_test(NAME tst_statusannouncer COMMAND tst_statusannouncer)
set_tests_properties(tst_statusannouncer PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime_dir};TZ=UTC")

# The real program as a screen reader reads it, through AT-SPI under Xvfb.
add_test(NAME accessibility_end_to_end
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/accessibility_end_to_end.sh $<TARGET_FILE:norvane>)
set_tests_properties(accessibility_end_to_end PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# The login companion's parts, and the companion itself on a fake drive.
qt_add_executable(tst_signin tst_signin.cpp)
target_link_libraries(tst_signin PRIVATE norvane_signin_lib keepalive_fakes Qt6::Test norvane_warnings)
add_test(NAME tst_signin COMMAND tst_signin)
set_tests_properties(tst_signin PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime_dir};TZ=UTC")

# The real companion with a panel's parts: a StatusNotifierWatcher, dunst,
# dex, trayer, a loop-mounted stick (as root; skips otherwise).
add_test(NAME signin_end_to_end
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/signin_end_to_end.sh $<TARGET_FILE:norvane_signin>)
set_tests_properties(signin_end_to_end PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE)

# Its "Choose drives…" as Orca, Debian's screen reader, reads it under Xvfb:
# a tmpfs of its own in the list (as root; skips otherwise, and without Orca).
add_test(NAME signin_orca_end_to_end
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/signin_orca_end_to_end.sh $<TARGET_FILE:norvane_signin>)
set_tests_properties(signin_orca_end_to_end PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
