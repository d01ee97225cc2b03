# The main dialog as a library, so the program and its tests link the same code.
qt_add_library(norvane_app STATIC
    FieldWidthValidator.cpp FieldWidthValidator.h
    KeepAliveApp.cpp KeepAliveApp.h
    KeepAliveDialog.cpp KeepAliveDialog.h
    MountWatcher.cpp MountWatcher.h
)
target_include_directories(norvane_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(norvane_app PRIVATE NORVANE_APP_ID="${NORVANE_APP_ID}")
target_link_libraries(norvane_app PUBLIC norvane_ui keepalive PRIVATE norvane_warnings)

qt_add_executable(norvane WIN32 main.cpp)
target_link_libraries(norvane PRIVATE norvane_app norvane_warnings)
