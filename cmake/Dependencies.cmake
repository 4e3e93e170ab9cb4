# Imported targets for the native dependencies that tools/bootstrap prepares outside the clone.
if(NOT MURLOWE_DEPS_PREFIX OR NOT EXISTS "${MURLOWE_DEPS_PREFIX}/include/whisper.h")
    message(FATAL_ERROR "MURLOWE_DEPS_PREFIX is not set to a prepared prefix; run tools/bootstrap")
endif()
set(MURLOWE_SHERPA_DIR "${MURLOWE_NPM_DIR}/sherpa-onnx-linux-x64")
if(NOT EXISTS "${MURLOWE_SHERPA_DIR}/libsherpa-onnx-c-api.so")
    message(FATAL_ERROR "MURLOWE_NPM_DIR holds no sherpa-onnx-linux-x64; run tools/bootstrap")
endif()
set(MURLOWE_ICONS_DIR "${MURLOWE_NPM_DIR}/@phosphor-icons/core/assets")

function(murlowe_import_shared name library)
    add_library(Murlowe::${name} SHARED IMPORTED GLOBAL)
    set_target_properties(Murlowe::${name} PROPERTIES IMPORTED_LOCATION "${library}")
    set(extra ${ARGN})
    if(extra)
        set_target_properties(Murlowe::${name} PROPERTIES ${extra})
    endif()
endfunction()

murlowe_import_shared(ggml "${MURLOWE_DEPS_PREFIX}/lib/libggml.so"
    INTERFACE_INCLUDE_DIRECTORIES "${MURLOWE_DEPS_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "${MURLOWE_DEPS_PREFIX}/lib/libggml-base.so")
murlowe_import_shared(whisper "${MURLOWE_DEPS_PREFIX}/lib/libwhisper.so"
    INTERFACE_LINK_LIBRARIES Murlowe::ggml)
murlowe_import_shared(llama "${MURLOWE_DEPS_PREFIX}/lib/libllama.so"
    INTERFACE_LINK_LIBRARIES Murlowe::ggml)
murlowe_import_shared(onnxruntime "${MURLOWE_SHERPA_DIR}/libonnxruntime.so")
# No header ships with the package: Murlowe/engines declares the C API it uses.
murlowe_import_shared(sherpa "${MURLOWE_SHERPA_DIR}/libsherpa-onnx-c-api.so"
    INTERFACE_LINK_LIBRARIES Murlowe::onnxruntime)

set(CMAKE_BUILD_RPATH "${MURLOWE_DEPS_PREFIX}/lib;${MURLOWE_SHERPA_DIR}")
set(CMAKE_INSTALL_RPATH "${MURLOWE_DEPS_PREFIX}/lib;${MURLOWE_SHERPA_DIR}")

pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
# GNOME's settings (GSettings), read and written by the paste on GNOME.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(X11DEPS REQUIRED IMPORTED_TARGET x11 xi xtst xcb)
# The tests' clipboard manager watches the clipboard's owner.
if(MURLOWE_BUILD_TESTS OR MURLOWE_BUILD_BENCHMARKS)
    pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes)
endif()
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_SCANNER)
    message(FATAL_ERROR "wayland-scanner not found (tools/bootstrap installs libwayland-bin)")
endif()

# murlowe_add_wayland_protocols(TARGET xml...)
# The client code of each Wayland protocol compiled into TARGET; its header is for TARGET's own
# sources only.
function(murlowe_add_wayland_protocols target)
    set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_protocols")
    file(MAKE_DIRECTORY "${generated}")
    foreach(xml ${ARGN})
        get_filename_component(protocol "${xml}" NAME_WE)
        add_custom_command(
            OUTPUT "${generated}/${protocol}-client-protocol.h" "${generated}/${protocol}-protocol.c"
            COMMAND "${WAYLAND_SCANNER}" client-header "${xml}" "${generated}/${protocol}-client-protocol.h"
            COMMAND "${WAYLAND_SCANNER}" private-code "${xml}" "${generated}/${protocol}-protocol.c"
            DEPENDS "${xml}"
            VERBATIM)
        target_sources(${target} PRIVATE
            "${generated}/${protocol}-client-protocol.h" "${generated}/${protocol}-protocol.c")
    endforeach()
    # The scanner's header is C: its casts are not ours to warn about.
    target_include_directories(${target} SYSTEM PRIVATE "${generated}")
endfunction()
