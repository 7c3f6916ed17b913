# The tests of the Windows build, run under Wine when cross compiled (the toolchain's
# emulator, scripts/wine-run). Only the layers that have a Windows room are here, over
# the helpers that need neither Qt nor the window classes; the list grows with them.

# `make windows` builds the program alone; this target builds every test executable.
add_custom_target(windows_tests)

# The helpers that the Windows tests share.
add_library(zelk_testsupport_windows STATIC EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/tests/support/PlainTestMain.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/TestServer.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/win32/TestSockets.cpp
)
target_include_directories(zelk_testsupport_windows PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zelk_testsupport_windows PUBLIC zelk_platform_base GTest::gtest ws2_32)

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

zelk_test(base_tests
  base/StopTokenTest.cpp
  base/win32/WideTextTest.cpp
)
if(CMAKE_CROSSCOMPILING)
  # Once more with Wine's heap checks, which fill freed memory: a thread_local
  # destructor that runs on it crashes.
  add_test(NAME base_tests.ThreadsEndUnderHeapChecks COMMAND base_tests
           --gtest_filter=StopToken.*)
  set_tests_properties(base_tests.ThreadsEndUnderHeapChecks PROPERTIES TIMEOUT 300
                       ENVIRONMENT WINEDEBUG=warn+heap)
endif()

zelk_test(wininet_tests
  wininet/ServerAddressTest.cpp
  wininet/HttpResponseHeadersTest.cpp
  wininet/InternetClientTest.cpp
)
target_link_libraries(wininet_tests PRIVATE zelk_wininet)

zelk_test(files_tests
  files/FilesTest.cpp
)
target_link_libraries(files_tests PRIVATE zelk_files)

# What the drop targets use of the system's OLE: clipboard formats, global blocks and
# releasing media, checked against the real calls that the Linux stand-ins copy. The
# stand-in's drag bridge over Qt has no Windows counterpart to test.
zelk_test(ole_tests
  ole/ClipboardFormatsTest.cpp
  base/AsciiTextTest.cpp
  ole/GlobalMemoryTest.cpp
  ole/ReleaseStgMediumTest.cpp
  ole/win32/ShellDragBlocksTest.cpp
)
target_link_libraries(ole_tests PRIVATE zelk_ole zelk_wininet shell32)

# HTTPS against the test TLS server, which a fixture starts on the Linux side: a Windows
# program under Wine cannot start it.
zelk_test(wininet_https_tests
  wininet/WinInetHttpsTest.cpp
)
target_link_libraries(wininet_https_tests PRIVATE zelk_wininet)
if(CMAKE_CROSSCOMPILING)
  set(tls_folder ${CMAKE_CURRENT_BINARY_DIR}/tls-fixture)
  add_test(NAME wininet_https_tests.StartServer
           COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/wininet/tls_fixture.py start ${tls_folder})
  add_test(NAME wininet_https_tests.StopServer
           COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/wininet/tls_fixture.py stop ${tls_folder})
  set_tests_properties(wininet_https_tests.StartServer PROPERTIES FIXTURES_SETUP tls_server)
  set_tests_properties(wininet_https_tests.StopServer PROPERTIES FIXTURES_CLEANUP tls_server)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_CURRENT_BINARY_DIR}/wininet_https_fixture.cmake)
  # The discovered cases exist only when CTest runs: they get the fixture there.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/wininet_https_fixture.cmake "
set_tests_properties(WinInetHttps.RefusesACertificateThatNobodyVouchesFor PROPERTIES
                     FIXTURES_REQUIRED tls_server ENVIRONMENT ZELK_TLS_FIXTURE=${tls_folder})
")
  set_tests_properties(wininet_https_tests.InOneProcess PROPERTIES
                       FIXTURES_REQUIRED tls_server ENVIRONMENT ZELK_TLS_FIXTURE=${tls_folder})
endif()

# The class library's Windows room. Its windows need an X server under Wine, so these
# run on one of their own; they run with the application object, as the program does,
# so they bring their own entry point.
add_executable(vcl_win32_tests EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/tests/vcl/win32/TestMain.cpp
  ${PROJECT_SOURCE_DIR}/tests/vcl/win32/ControlsTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/vcl/win32/LoopTest.cpp
)
add_dependencies(windows_tests vcl_win32_tests)
target_include_directories(vcl_win32_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(vcl_win32_tests PRIVATE zelk_vcl GTest::gtest gdi32 ole32 oleacc
                                              oleaut32 user32 uuid)
if(CMAKE_CROSSCOMPILING)
  set_target_properties(vcl_win32_tests PROPERTIES CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/scripts/wine-on-display;${CMAKE_BINARY_DIR}/wineprefix-display")
endif()
gtest_discover_tests(vcl_win32_tests PROPERTIES TIMEOUT 300 DISCOVERY_TIMEOUT 120
                     DISCOVERY_MODE PRE_TEST)
add_test(NAME vcl_win32_tests.InOneProcess COMMAND vcl_win32_tests)
set_tests_properties(vcl_win32_tests.InOneProcess PROPERTIES TIMEOUT 600)

# The helpers of the tests that run over the application object, as the program does:
# a test server, scratch folders, the scripted Internet backend and data objects.
add_library(zelk_testsupport_windows_app STATIC EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/TestServer.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/win32/TestSockets.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/win32/HostRules.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/win32/HostDiskErrors.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/win32/ProcessCounts.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/win32/SideFiles.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/FileMarks.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/Download.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/ScopedEnvironment.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/ScriptedDataObject.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/ScriptedInternet.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/WorkerRun.cpp
)
target_include_directories(zelk_testsupport_windows_app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zelk_testsupport_windows_app PUBLIC zelk_httpreader zelk_ole GTest::gtest
                                                          ws2_32)

function(zelk_app_test name)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/tests/)
  add_executable(${name} EXCLUDE_FROM_ALL ${ARGN})
  add_dependencies(windows_tests ${name})
  target_link_libraries(${name} PRIVATE zelk_testsupport_windows_app)
  gtest_discover_tests(${name} PROPERTIES TIMEOUT 300 DISCOVERY_TIMEOUT 120
                       DISCOVERY_MODE PRE_TEST)
  add_test(NAME ${name}.InOneProcess COMMAND ${name})
  set_tests_properties(${name}.InOneProcess PROPERTIES TIMEOUT 600)
endfunction()

# The class library's threads, which the workers are, over the Win32 application
# object without a window on the screen.
zelk_app_test(vcl_thread_tests
  vcl/TThreadTest.cpp
)

zelk_app_test(httpreader_tests
  httpreader/SplitURLTest.cpp
  httpreader/ByteCountTest.cpp
  httpreader/RangePlanTest.cpp
  httpreader/ContentDispositionTest.cpp
  httpreader/DownloadNameTest.cpp
  httpreader/THttpReaderThreadTest.cpp
  httpreader/THttpReaderTest.cpp
  httpreader/DownloadTest.cpp
  httpreader/StressTest.cpp
  httpreader/HostileServerTest.cpp
  httpreader/ResumeTest.cpp
  httpreader/SavedNameTest.cpp
  httpreader/TransferFailureTest.cpp
  httpreader/HealingTest.cpp
  httpreader/ConnectionsTest.cpp
)
# Not here: the cases against nginx and Python's TLS servers (ResumeNginxTest,
# ConnectionsNginxTest, HostileTlsTest), which start those servers as their children,
# as a Windows program under Wine cannot; and the listener with a full queue, which
# Windows answers with a refusal instead of silence.
target_link_libraries(httpreader_tests PRIVATE psapi)

# The desktop's calls against the shell of a prefix. Wine draws a notification area
# only on a display, so the cases run on an X server of their own, in a prefix of their
# own; the notifier's cases run once more without a display, where there is none.
# The discovered cases take the emulator that is set when the executable is defined.
set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-on-display
                                    ${CMAKE_BINARY_DIR}/wineprefix-display)
endif()
zelk_test(desktop_tests
  desktop/win32/KnownFoldersTest.cpp
  desktop/win32/NotifierTest.cpp
  desktop/win32/OpenFileTest.cpp
  desktop/win32/ShellFolder.cpp
  desktop/win32/TaskbarProgressTest.cpp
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

# The drop targets over the system's own OLE, with the application object as the
# program has it. Wine makes no window without an X server, and some cases register
# windows: they run on the display, as the desktop's cases do.
set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-on-display
                                    ${CMAKE_BINARY_DIR}/wineprefix-display)
endif()
zelk_app_test(droptargets_tests
  droptargets/DropTargetTest.cpp
  droptargets/DropURLTargetTest.cpp
  droptargets/InternetShortcutTest.cpp
)
set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})
target_link_libraries(droptargets_tests PRIVATE zelk_droptargets)

# The program's own logic that needs no window. The window's tests drive Qt widgets and
# Linux's file systems, and stay in the Linux build.
zelk_test(app_tests
  app/CommandLineTest.cpp
)
target_link_libraries(app_tests PRIVATE zelk_app)

# The real program under Wine on an X server of its own with a window manager, driven
# as a user drives it: xdotool on the X side, and a probe beside it in the same prefix
# that reads and sets the controls' texts through the window calls. Each case makes its
# own X server, prefix (a copy of one made once) and HTTP server on 127.0.0.1.
add_executable(exe_probe EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/windows/probe.cpp)
target_link_options(exe_probe PRIVATE -mconsole)
target_link_libraries(exe_probe PRIVATE shell32 user32)
add_executable(exe_drag_source EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/windows/drag_source.cpp)
target_link_options(exe_drag_source PRIVATE -mconsole)
target_link_libraries(exe_drag_source PRIVATE ole32 shell32 user32 uuid)
add_dependencies(windows_tests exe_probe exe_drag_source zelk-downloader)
if(CMAKE_CROSSCOMPILING)
  # Debian's own interpreter, which has the X and GTK modules: the cross build's search
  # for programs may find another python3 earlier on PATH that lacks them.
  find_program(zelk_host_python NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT zelk_host_python)
    set(zelk_host_python ${Python3_EXECUTABLE})
  endif()
  # zelk_wine_cases(<script> <case>...) adds wine.<case> for each case.
  function(zelk_wine_cases script)
    foreach(case ${ARGN})
      add_test(NAME wine.${case}
        COMMAND ${zelk_host_python} ${PROJECT_SOURCE_DIR}/tests/windows/${script}
                --program $<TARGET_FILE:zelk-downloader> --probe $<TARGET_FILE:exe_probe>
                --drag-source $<TARGET_FILE:exe_drag_source>
                --base-prefix ${CMAKE_BINARY_DIR}/wineprefix-exe-base --case ${case})
      set_tests_properties(wine.${case} PROPERTIES TIMEOUT 180 LABELS wine)
    endforeach()
  endfunction()
  zelk_wine_cases(exe_test.py WindowAtStart DownloadIntoFolder TaskbarFollowsTransfer
                  StopDuringTransfer CloseDuringTransfer ResumesAfterKill CommandLineAnswers)
  zelk_wine_cases(exe_drag_test.py DragLinkOntoUrlField DragFilesOntoWindow
                  DragWideLinkBetweenWineWindows)
endif()
