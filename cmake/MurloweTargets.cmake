set(MURLOWE_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast)
if(MURLOWE_WERROR)
    list(APPEND MURLOWE_WARNINGS -Werror)
endif()
if(MURLOWE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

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

# murlowe_add_test(NAME SOURCES files... [LIBS targets...] LABEL unit|integration|gui [TIMEOUT seconds]
#                  [LOCKS keyboard|microphone...] [ARGS arguments...])
# One test executable, run by CTest as one test. Unit tests draw offscreen; integration and gui
# tests use the X display of tools/test-env when there is one. Tests that press keys on the shared
# X server or feed the shared virtual microphone name that lock, so CTest runs them one at a time.
function(murlowe_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;LOCKS;ARGS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${MURLOWE_WARNINGS})
    target_link_libraries(${name} PRIVATE murlowe_test_support ${ARG_LIBS})
    murlowe_add_test_run(${name} EXECUTABLE ${name} LABEL ${ARG_LABEL} TIMEOUT "${ARG_TIMEOUT}"
        LOCKS ${ARG_LOCKS} ARGS ${ARG_ARGS})
endfunction()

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
