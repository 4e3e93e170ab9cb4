set(MURLOWE_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast)
if(MURLOWE_WERROR)
    list(APPEND MURLOWE_WARNINGS -Werror)
endif()
# Test code is light to optimise; where the build type does not optimise, it stays as it is.
set(MURLOWE_TEST_OPTIMISATION "$<$<NOT:$<CONFIG:Debug>>:-O1>")
if(MURLOWE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# murlowe_precompile_common_headers(TARGET SOURCES)
# Parsing Qt's and the standard library's headers was most of each unit's compile time. A library
# precompiles the ones its own files include most (three files or more), with its own flags, so
# its objects are those it would compile without. Other system headers are left out: X11's, say,
# define words that Qt's headers use.
function(murlowe_precompile_common_headers target sources)
    set(counts)
    foreach(source ${sources})
        if(NOT source MATCHES "\\.(cpp|h)$")
            continue()
        endif()
        file(STRINGS "${source}" lines REGEX "^#include <(Q[A-Za-z]+|[a-z_]+)>$")
        list(REMOVE_DUPLICATES lines)
        list(APPEND counts ${lines})
    endforeach()
    set(distinct ${counts})
    list(REMOVE_DUPLICATES distinct)
    set(common)
    foreach(line ${distinct})
        set(times ${counts})
        list(FILTER times INCLUDE REGEX "^${line}$")
        list(LENGTH times count)
        if(count GREATER_EQUAL 3)
            string(REGEX REPLACE "^#include <(.*)>$" "\\1" header "${line}")
            list(APPEND common "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
        endif()
    endforeach()
    if(common)
        target_precompile_headers(${target} PRIVATE ${common})
    endif()
endfunction()

# murlowe_add_library(NAME [DEPENDS targets...] [PRIVATE_DEPENDS targets...])
# One static library per subsystem folder, built from the sources beside its CMakeLists.txt.
# A folder that holds no sources yet is an interface library, so its dependants link already.
function(murlowe_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(has_cpp ${sources})
    list(FILTER has_cpp INCLUDE REGEX "\\.cpp$")
    if(has_cpp)
        add_library(${name} STATIC ${sources})
        # C++ only: a library may also compile generated C (a Wayland protocol's code).
        target_compile_options(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${MURLOWE_WARNINGS}>")
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
        murlowe_precompile_common_headers(${name} "${sources}")
        # CMake 3.25 with Ninja does not re-run moc when a globbed header appears (after a rebase,
        # say), leaving its signals unlinked. When the file list changes, drop moc's stamp so the
        # next build scans again.
        string(SHA1 list_hash "${sources}")
        set(list_stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.sha1")
        set(previous_hash "")
        if(EXISTS "${list_stamp}")
            file(READ "${list_stamp}" previous_hash)
        endif()
        if(NOT previous_hash STREQUAL list_hash)
            file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp")
            file(WRITE "${list_stamp}" "${list_hash}")
        endif()
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# murlowe_links_widgets(RESULT TARGET)
# Sets RESULT to whether TARGET links one of Qt's widget modules, itself or through anything it links.
function(murlowe_links_widgets result target)
    get_target_property(pending ${target} LINK_LIBRARIES)
    set(seen)
    set(found FALSE)
    while(pending)
        list(POP_FRONT pending item)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" item "${item}")
        if(NOT TARGET "${item}" OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${item}")
        if(item MATCHES "^Qt6?::[A-Za-z]*Widgets$")
            set(found TRUE)
            break()
        endif()
        get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
        if(more)
            list(APPEND pending ${more})
        endif()
    endwhile()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# murlowe_test_code(TARGET)
# Test code (a target that links murlowe_test_support) compiles at a light optimisation and takes
# the headers every test includes from the support library's precompiled header: parsing Qt's and
# GoogleTest's headers was most of each test unit's compile time. The product's own libraries keep
# the build type's flags, so the suite tests the objects a release links.
# A target that links widgets anyway (it tests views) also gets the widget side of the support, its
# precompiled header, and a test program's main that makes a QApplication; the others, a
# QGuiApplication and no widgets. Call it after the target's own target_link_libraries.
# With HEADERS_FIRST a target includes a C library's headers before Qt's (glib names a member
# "signals", a word Qt defines), so it parses its headers itself. A program with a main of its own
# says OWN_MAIN: the sanitizers' runtime would pull the test main in beside it for its suppressions.
function(murlowe_test_code target)
    cmake_parse_arguments(ARG "HEADERS_FIRST;OWN_MAIN" "" "" ${ARGN})
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${MURLOWE_WARNINGS};${MURLOWE_TEST_OPTIMISATION}>")
    murlowe_links_widgets(widgets ${target})
    set(support murlowe_test_support)
    set(main murlowe_test_main)
    if(widgets)
        set(support murlowe_test_widgets)
        set(main murlowe_test_widgets_main)
        target_link_libraries(${target} PRIVATE murlowe_test_widgets)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT ARG_OWN_MAIN)
        target_link_libraries(${target} PRIVATE ${main})
    endif()
    if(ARG_HEADERS_FIRST)
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${support})
    # A test's moc unit is mostly empty: loading the header would cost more than it saves.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# murlowe_add_test(NAME SOURCES files... [LIBS targets...] LABEL unit|integration|gui [TIMEOUT seconds]
#                  [LOCKS keyboard|microphone...] [ARGS arguments...] [HEADERS_FIRST])
# One test executable, run by CTest as one test. Unit tests draw offscreen; integration and gui
# tests use the X display of tools/test-env when there is one. Tests that press keys on the shared
# X server or feed the shared virtual microphone name that lock, so CTest runs them one at a time.
function(murlowe_add_test name)
    cmake_parse_arguments(ARG "HEADERS_FIRST" "LABEL;TIMEOUT" "SOURCES;LIBS;LOCKS;ARGS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE murlowe_test_support ${ARG_LIBS})
    if(ARG_HEADERS_FIRST)
        murlowe_test_code(${name} HEADERS_FIRST)
    else()
        murlowe_test_code(${name})
    endif()
    murlowe_add_test_run(${name} EXECUTABLE ${name} LABEL ${ARG_LABEL} TIMEOUT "${ARG_TIMEOUT}"
        LOCKS ${ARG_LOCKS} ARGS ${ARG_ARGS})
endfunction()

# The environment of a run whose cases give an engine a model its library refuses, and leaks on.
set(MURLOWE_UNLOADABLE_MODELS_ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/UnloadableModels.lsan")

# murlowe_add_test_run(NAME EXECUTABLE test LABEL ... [TIMEOUT seconds] [LOCKS ...] [ARGS ...]
#                      [ENVIRONMENT VAR=value...])
# A further CTest run of a test executable, for cases that need a different environment.
function(murlowe_add_test_run name)
    cmake_parse_arguments(ARG "" "EXECUTABLE;LABEL;TIMEOUT" "LOCKS;ARGS;ENVIRONMENT" ${ARGN})
    if(NOT ARG_LABEL MATCHES "^(unit|integration|gui)$")
        message(FATAL_ERROR "murlowe_add_test(${name}): LABEL must be unit, integration or gui")
    endif()
    add_test(NAME ${name} COMMAND ${ARG_EXECUTABLE} ${ARG_ARGS})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # The engines' threads wait as they do in murlowe, which starts itself with this policy.
    set(environment "MURLOWE_TEST_LABEL=${ARG_LABEL}" "OMP_WAIT_POLICY=passive" ${ARG_ENVIRONMENT})
    # A skipped case shows as skipped in CTest's summary, not as passed.
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${environment}" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    # Tests on the shared X display take turns: a window one of them shows takes the input focus
    # another one types into.
    if(ARG_LABEL MATCHES "^(integration|gui)$")
        list(APPEND ARG_LOCKS display)
        list(REMOVE_DUPLICATES ARG_LOCKS)
    endif()
    if(ARG_LOCKS)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
    endif()
endfunction()
