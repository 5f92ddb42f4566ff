# Shared helpers for Kelvo's targets: warnings, precompiled headers and tests.

set(KELVO_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(KELVO_WERROR)
  list(APPEND KELVO_WARNINGS -Werror)
endif()
set(KELVO_DEFINITIONS
  QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS)

# What every test runs with: the offscreen platform, one locale and time zone,
# and in a sanitizer build the sanitizers' settings (Qt and fontconfig keep
# process-wide caches that LeakSanitizer would report; any UBSan finding fails).
set(KELVO_TEST_ENVIRONMENT QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software LC_ALL=C.UTF-8 TZ=UTC)
if(KELVO_SANITIZE)
  list(APPEND KELVO_TEST_ENVIRONMENT
    ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=1:strict_init_order=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
endif()

option(KELVO_PCH "Share precompiled Qt headers among the targets" OFF)

# With KELVO_PCH, each target reuses one of four precompiled headers: Qt Core
# or Qt Widgets, for libraries (-fPIC) or programs (-fPIE); a precompiled
# header only serves code built with the same position-independence and
# sanitizer flags. Made once, they save most of each file's parsing of the Qt
# headers. Per-target headers (one per test program, 150 MB each) made a clean
# build take twice as long, and ccache cannot share objects built with them
# between checkouts, so they pay in a build without a warm cache (CI) only.
if(KELVO_PCH)
  # Written only when they change, so that a new configure rebuilds nothing.
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/kelvo_pch/library.cpp" CONTENT "")
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/kelvo_pch/program.cpp" CONTENT "int main() { return 0; }\n")
  foreach(kind core widgets)
    if(kind STREQUAL "widgets")
      set(qt Qt6::Widgets)
    else()
      set(qt Qt6::Core)
    endif()
    add_library(kelvo_pch_${kind}_library OBJECT "${CMAKE_BINARY_DIR}/kelvo_pch/library.cpp")
    add_executable(kelvo_pch_${kind}_program EXCLUDE_FROM_ALL "${CMAKE_BINARY_DIR}/kelvo_pch/program.cpp")
    foreach(owner kelvo_pch_${kind}_library kelvo_pch_${kind}_program)
      set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
      target_link_libraries(${owner} PRIVATE ${qt})
      target_compile_options(${owner} PRIVATE ${KELVO_WARNINGS})
      target_compile_definitions(${owner} PRIVATE ${KELVO_DEFINITIONS})
      target_precompile_headers(${owner} PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch_${kind}.h>")
    endforeach()
  endforeach()
endif()

# Applies the project's compile settings to a target; WIDGETS for targets that
# use Qt Widgets (the widgets precompiled header).
function(kelvo_target_defaults target)
  cmake_parse_arguments(ARG "WIDGETS" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${KELVO_WARNINGS})
  target_compile_definitions(${target} PRIVATE ${KELVO_DEFINITIONS})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    # The code that fuzz targets reach, in a fuzz build (see CMakeLists.txt).
    target_compile_options(${target} PRIVATE ${KELVO_FUZZ_COVERAGE})
  endif()
  if(NOT KELVO_PCH)
    return()
  endif()
  set(kind core)
  if(ARG_WIDGETS)
    set(kind widgets)
  endif()
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kelvo_pch_${kind}_program)
  else()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kelvo_pch_${kind}_library)
  endif()
endfunction()

# Shared module libraries keep every test program small: linked statically,
# each of the hundred-odd test programs carried its own 170 MB copy of the
# modules' debug information, 8 GB for one build, and linking them was a good
# part of a build's time.
option(KELVO_SHARED_LIBS "Build the module libraries as shared libraries" ON)
include(GNUInstallDirs)
if(KELVO_SHARED_LIBS)
  # Installed beside each other under lib/kelvo, found from the program's own
  # folder so that an install into any prefix runs.
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/kelvo")
endif()

# kelvo_add_library(Name [WIDGETS] SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
# One library per module folder; its folder is the include root, so other
# modules include "PersistenceKit/TodoTask.h".
function(kelvo_add_library name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(KELVO_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
    # A library finds the modules it links beside itself.
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${name} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/kelvo")
    set_property(GLOBAL APPEND PROPERTY KELVO_SHARED_MODULES ${name})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  # What the module found for itself is seen from the program's folder too
  # (kelvo_link_modules).
  get_directory_property(found_here IMPORTED_TARGETS)
  foreach(lib IN LISTS ARG_PUBLIC_LIBS ARG_PRIVATE_LIBS)
    if(TARGET ${lib})
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        set(lib ${aliased})
      endif()
      if(lib IN_LIST found_here)
        set_property(TARGET ${lib} PROPERTY IMPORTED_GLOBAL TRUE)
      endif()
    endif()
  endforeach()
  if(ARG_WIDGETS)
    kelvo_target_defaults(${name} WIDGETS)
  else()
    kelvo_target_defaults(${name})
  endif()
endfunction()

# Sets `out` to TRUE when any of the targets, or anything they link (their
# private links included: a shared library loads those too), is Qt Widgets.
function(kelvo_links_widgets out)
  set(queue ${ARGN})
  set(seen)
  while(queue)
    list(POP_FRONT queue lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib MATCHES "^Qt6?::Widgets$")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET "${lib}" OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${lib}")
    get_target_property(imported "${lib}" IMPORTED)
    if(imported)
      get_target_property(links "${lib}" INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links "${lib}" LINK_LIBRARIES)
    endif()
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# kelvo_add_test(Name [WIDGETS] [DBUS] SOURCES ... LIBS ... [TIMEOUT s] [DATA_DIR dir])
# A Qt Test executable registered with CTest. Widget tests run on the
# offscreen platform; DBUS tests run inside a private D-Bus session.
# KELVO_TEST_DATA_DIR names DATA_DIR, by default the folder data/ beside the
# test.
function(kelvo_add_test name)
  cmake_parse_arguments(ARG "WIDGETS;DBUS" "TIMEOUT;DATA_DIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  if(NOT ARG_DATA_DIR)
    set(ARG_DATA_DIR "${CMAKE_CURRENT_SOURCE_DIR}/data")
  endif()
  target_compile_definitions(${name} PRIVATE KELVO_TEST_DATA_DIR="${ARG_DATA_DIR}")
  if(ARG_WIDGETS)
    kelvo_target_defaults(${name} WIDGETS)
  else()
    kelvo_target_defaults(${name})
  endif()
  if(ARG_DBUS)
    add_test(NAME ${name} COMMAND dbus-run-session -- $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${KELVO_TEST_ENVIRONMENT}")
  # ctest -LE widgets: the tests whose programs do not need the widget
  # library (CI runs every test under the sanitizers, these and the others).
  kelvo_links_widgets(links_widgets ${ARG_LIBS})
  if(ARG_WIDGETS OR links_widgets)
    set_tests_properties(${name} PROPERTIES LABELS widgets)
  endif()
endfunction()

# kelvo_link_modules(target module...): links `target` with the modules, and
# what they link. With shared module libraries, the program takes their
# objects into itself instead (the objects the libraries are made of, built
# once), with the libraries they link (Qt, SQLite, ...) and their usage
# requirements: a start then neither loads a dozen libraries of our own nor
# looks up their thousands of symbols across them.
function(kelvo_link_modules target)
  get_property(shared GLOBAL PROPERTY KELVO_SHARED_MODULES)
  set(queue ${ARGN})
  set(modules)
  set(others)
  while(queue)
    list(POP_FRONT queue lib)
    if(NOT lib IN_LIST shared)
      if(NOT lib IN_LIST others)
        list(APPEND others ${lib})
      endif()
    elseif(NOT lib IN_LIST modules)
      list(APPEND modules ${lib})
      get_target_property(links ${lib} LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
  endwhile()
  foreach(module IN LISTS modules)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${module}>)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
  target_link_libraries(${target} PRIVATE ${others})
endfunction()
