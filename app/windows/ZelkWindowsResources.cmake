# The program's Windows resources: its icon, made from app/icons at build time, its
# version from PROJECT_VERSION, and its manifest.
#
#   zelk_windows_resources(<target>)
#
# compiles app/windows/zelk-downloader.rc into <target>. The program takes them; a test
# that reads them back takes them too.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ZELK_WINDOWS_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZELK_WINDOWS_RESOURCES_BINARY_DIR ${CMAKE_BINARY_DIR}/app/windows)

# Four numbers, as a version resource and a manifest hold them.
set(_zelk_version_parts)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND _zelk_version_parts 0)
  else()
    list(APPEND _zelk_version_parts ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN _zelk_version_parts "," ZELK_VERSION_NUMBERS)
list(JOIN _zelk_version_parts "." ZELK_VERSION_QUAD)
configure_file(${ZELK_WINDOWS_RESOURCES_DIR}/ZelkVersion.h.in
               ${ZELK_WINDOWS_RESOURCES_BINARY_DIR}/ZelkVersion.h @ONLY)
configure_file(${ZELK_WINDOWS_RESOURCES_DIR}/zelk-downloader.manifest.in
               ${ZELK_WINDOWS_RESOURCES_BINARY_DIR}/zelk-downloader.manifest @ONLY)

# The sizes of app/icons, each one image of the icon.
set(_zelk_icon_images)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND _zelk_icon_images
       ${PROJECT_SOURCE_DIR}/app/icons/${size}x${size}/zelk-downloader.png)
endforeach()
add_custom_command(
  OUTPUT ${ZELK_WINDOWS_RESOURCES_BINARY_DIR}/zelk-downloader.ico
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/make-ico
          ${ZELK_WINDOWS_RESOURCES_BINARY_DIR}/zelk-downloader.ico ${_zelk_icon_images}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-ico ${_zelk_icon_images}
  COMMENT "Making the program's icon"
  VERBATIM)
# One rule for every target that takes the resources.
add_custom_target(zelk_windows_icon
                  DEPENDS ${ZELK_WINDOWS_RESOURCES_BINARY_DIR}/zelk-downloader.ico)

function(zelk_windows_resources target)
  set(script ${ZELK_WINDOWS_RESOURCES_DIR}/zelk-downloader.rc)
  target_sources(${target} PRIVATE ${script})
  add_dependencies(${target} zelk_windows_icon)
  # windres looks for the files the script names in its include folders too.
  set_source_files_properties(${script} PROPERTIES
    INCLUDE_DIRECTORIES "${ZELK_WINDOWS_RESOURCES_BINARY_DIR};${PROJECT_SOURCE_DIR}"
    OBJECT_DEPENDS "${ZELK_WINDOWS_RESOURCES_BINARY_DIR}/zelk-downloader.ico;${ZELK_WINDOWS_RESOURCES_BINARY_DIR}/zelk-downloader.manifest;${ZELK_WINDOWS_RESOURCES_BINARY_DIR}/ZelkVersion.h;${PROJECT_SOURCE_DIR}/platform/desktop/win32/ProgramIcon.h")
endfunction()
