# The version and its day, from the newest entry of NEWS ("Norvane 1.2.3.4,
# YYYY-MM-DD"): the program, the packages and the installer follow it.
# As a script (cmake -P cmake/NewsVersion.cmake) it prints "VERSION DAY".
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../NEWS" _news_head LIMIT_COUNT 1)
if(NOT _news_head MATCHES "^Norvane ([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+), ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    message(FATAL_ERROR "NEWS must start with \"Norvane VERSION, YYYY-MM-DD\", not \"${_news_head}\"")
endif()
set(NORVANE_NEWS_VERSION ${CMAKE_MATCH_1})
set(NORVANE_RELEASE_DATE ${CMAKE_MATCH_2})
if(CMAKE_SCRIPT_MODE_FILE)
    message("${NORVANE_NEWS_VERSION} ${NORVANE_RELEASE_DATE}")
endif()
