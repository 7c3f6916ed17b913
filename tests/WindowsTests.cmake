# The tests of the Windows build, run under Wine when cross compiled (the toolchain's
# emulator, scripts/wine-run). Only the layers that have a Windows room are here, over
# the helpers that need neither Qt nor the window classes; the list grows with them.

# `make windows` builds the program alone; this target builds every test executable.
add_custom_target(windows_tests)

# The helpers that the Windows tests share.
add_library(zelk_testsupport_windows STATIC EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/tests/support/PlainTestMain.cpp
)
target_include_directories(zelk_testsupport_windows PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zelk_testsupport_windows PUBLIC zelk_platform_base GTest::gtest)

# As on Linux: one executable per layer, every case its own CTest test, and the cases
# once more one after another in one process.
function(zelk_test name)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/tests/)
  add_executable(${name} EXCLUDE_FROM_ALL ${ARGN})
  add_dependencies(windows_tests ${name})
  target_link_libraries(${name} PRIVATE zelk_testsupport_windows)
  # Discovered when CTest runs, not when the build links: the build then needs no Wine.
  gtest_discover_tests(${name} PROPERTIES TIMEOUT 300 DISCOVERY_TIMEOUT 120
                       DISCOVERY_MODE PRE_TEST)
  add_test(NAME ${name}.InOneProcess COMMAND ${name})
  set_tests_properties(${name}.InOneProcess PROPERTIES TIMEOUT 600)
endfunction()

zelk_test(wininet_tests
  wininet/ServerAddressTest.cpp
  wininet/HttpResponseHeadersTest.cpp
)
target_link_libraries(wininet_tests PRIVATE zelk_wininet)

# The desktop's calls against the shell of a prefix. Wine draws a notification area
# only on a display, so the cases run on an X server of their own, in a prefix of their
# own; the notifier's cases run once more without a display, where there is none.
# The discovered cases take the emulator that is set when the executable is defined.
set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/desktop/win32/wine-on-display
                                    ${CMAKE_BINARY_DIR}/wineprefix-desktop)
endif()
zelk_test(desktop_tests
  desktop/win32/KnownFoldersTest.cpp
  desktop/win32/NotifierTest.cpp
  desktop/win32/OpenFileTest.cpp
  desktop/win32/ShellFolder.cpp
  desktop/win32/TaskbarProgressTest.cpp
  desktop/win32/WideTextTest.cpp
)
set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})
target_link_libraries(desktop_tests PRIVATE zelk_desktop shell32 ole32 uuid)
if(CMAKE_CROSSCOMPILING)
  add_test(NAME desktop_tests.WithoutNotificationArea
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wineprefix
                   $<TARGET_FILE:desktop_tests> --gtest_filter=Notifier.*)
  set_tests_properties(desktop_tests.WithoutNotificationArea PROPERTIES TIMEOUT 300
    ENVIRONMENT ZELK_TEST_NOTIFICATION_AREA=absent ENVIRONMENT_MODIFICATION DISPLAY=unset:)
endif()

# The program's icon, version and manifest, compiled into a test that reads them back.
zelk_test(resources_tests
  app/windows/ResourcesTest.cpp
)
zelk_windows_resources(resources_tests)
target_link_libraries(resources_tests PRIVATE version)
target_compile_definitions(resources_tests PRIVATE ZELK_TEST_VERSION="${PROJECT_VERSION}"
                                                   ZELK_TEST_VERSION_QUAD="${ZELK_VERSION_QUAD}")
