# zelk_library(<name>
#   [SOURCES <file>...]                 no sources: a header-only (INTERFACE) library
#   [PUBLIC <dependency>...]
#   [PRIVATE <dependency>...]
#   [PUBLIC_DEFINITIONS <definition>...]
#   [PRIVATE_DEFINITIONS <definition>...])
#
# Defines the library <name>, with the source tree as its include root. When sanitized
# twins are wanted (ZELK_SANITIZED_TWINS) it also defines <name>_asan: the same
# sources, dependencies and definitions, built with AddressSanitizer and
# UndefinedBehaviorSanitizer, where every zelk_* dependency is replaced by its twin.
# A twin is built only when something links it, and whatever links it is sanitized
# too, so that a sanitized test needs no flags of its own.

# Whole-program sanitizer builds already check everything; without tests nothing
# would link a twin.
if(ZELK_BUILD_TESTS AND NOT ZELK_SANITIZE AND NOT WIN32)
  set(ZELK_SANITIZED_TWINS ON)
else()
  set(ZELK_SANITIZED_TWINS OFF)
endif()

if(ZELK_SANITIZED_TWINS)
  add_library(zelk_sanitizers INTERFACE)
  target_compile_options(zelk_sanitizers INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zelk_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# The dependencies of a twin: zelk_* libraries become their twins, the rest stay.
function(_zelk_twin_dependencies out)
  set(result)
  foreach(dependency ${ARGN})
    if(dependency MATCHES "^zelk_")
      list(APPEND result ${dependency}_asan)
    else()
      list(APPEND result ${dependency})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_zelk_define_library target twin)
  if(ARG_SOURCES)
    if(twin)
      add_library(${target} STATIC EXCLUDE_FROM_ALL ${ARG_SOURCES})
    else()
      add_library(${target} STATIC ${ARG_SOURCES})
    endif()
    set(public PUBLIC)
  else()
    if(ARG_PRIVATE OR ARG_PRIVATE_DEFINITIONS)
      message(FATAL_ERROR "zelk_library(${target}): private requirements need sources")
    endif()
    add_library(${target} INTERFACE)
    set(public INTERFACE)
  endif()

  set(public_dependencies ${ARG_PUBLIC})
  set(private_dependencies ${ARG_PRIVATE})
  if(twin)
    _zelk_twin_dependencies(public_dependencies ${public_dependencies})
    _zelk_twin_dependencies(private_dependencies ${private_dependencies})
    list(APPEND public_dependencies zelk_sanitizers)
  endif()

  target_include_directories(${target} ${public} ${PROJECT_SOURCE_DIR})
  if(public_dependencies)
    target_link_libraries(${target} ${public} ${public_dependencies})
  endif()
  if(private_dependencies)
    target_link_libraries(${target} PRIVATE ${private_dependencies})
  endif()
  if(ARG_PUBLIC_DEFINITIONS)
    target_compile_definitions(${target} ${public} ${ARG_PUBLIC_DEFINITIONS})
  endif()
  if(ARG_PRIVATE_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${ARG_PRIVATE_DEFINITIONS})
  endif()
endfunction()

function(zelk_library name)
  cmake_parse_arguments(ARG "" ""
                        "SOURCES;PUBLIC;PRIVATE;PUBLIC_DEFINITIONS;PRIVATE_DEFINITIONS"
                        ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zelk_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  # Relative to the calling folder, as add_library takes them, so that the twin
  # reads the very same files.
  set(sources)
  foreach(source ${ARG_SOURCES})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  set(ARG_SOURCES ${sources})

  _zelk_define_library(${name} OFF)
  if(ZELK_SANITIZED_TWINS)
    _zelk_define_library(${name}_asan ON)
  endif()
endfunction()
