# Where the models come from. By default each one is fetched from its publisher, pinned to a
# revision, and checked against its size and SHA-256 before it is placed or unpacked. A packager
# who mirrors the files sets MURLOWE_MODEL_SERVER: its fixed object keys are used instead, with the
# same checks for the files that are the publishers' own.

# Build folders configured before the models came from their publishers still hold a made-up
# server and an unpinned clean-up model in their cache; neither was anyone's choice.
if(MURLOWE_MODEL_SERVER STREQUAL "https://models.murlowe.app/")
    unset(MURLOWE_MODEL_SERVER CACHE)
endif()
if(DEFINED CACHE{MURLOWE_LLM_MODEL_SHA256} AND MURLOWE_LLM_MODEL_SHA256 STREQUAL "")
    unset(MURLOWE_LLM_MODEL_URL CACHE)
    unset(MURLOWE_LLM_MODEL_SHA256 CACHE)
endif()

set(MURLOWE_MODEL_SERVER "" CACHE STRING "Base address of a server mirroring the models (empty: their publishers)")

set(MURLOWE_MODEL_SOURCE_DEFINITIONS "MURLOWE_MODEL_SERVER=\"${MURLOWE_MODEL_SERVER}\"")
set(MURLOWE_MODEL_SOURCES_CHANGED OFF)

# murlowe_model_source(PREFIX "what" URL SIZE SHA256): three cache settings PREFIX_URL, PREFIX_SIZE
# (bytes, empty where the publisher lists none) and PREFIX_SHA256, handed to the code as macros.
macro(murlowe_model_source prefix what url size sha256)
    set(${prefix}_URL "${url}" CACHE STRING "Address of ${what}")
    set(${prefix}_SIZE "${size}" CACHE STRING "Size in bytes of ${what} (empty: not pinned)")
    set(${prefix}_SHA256 "${sha256}" CACHE STRING "SHA-256 (hex) of ${what}")
    if(NOT ${prefix}_URL STREQUAL "${url}" OR NOT ${prefix}_SIZE STREQUAL "${size}"
       OR NOT ${prefix}_SHA256 STREQUAL "${sha256}")
        set(MURLOWE_MODEL_SOURCES_CHANGED ON)
    endif()
    if(${prefix}_SIZE STREQUAL "")
        set(_murlowe_size "-1")
    else()
        set(_murlowe_size "${${prefix}_SIZE}")
    endif()
    list(APPEND MURLOWE_MODEL_SOURCE_DEFINITIONS
        "${prefix}_URL=\"${${prefix}_URL}\"" "${prefix}_SIZE=Q_INT64_C(${_murlowe_size})"
        "${prefix}_SHA256=\"${${prefix}_SHA256}\"")
endmacro()

set(_murlowe_whisper_repo "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1")
murlowe_model_source(MURLOWE_WHISPERCPP_MODEL "the whisper.cpp model file"
    "${_murlowe_whisper_repo}/ggml-large-v3-turbo-q5_0.bin" "574041195"
    "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2")
murlowe_model_source(MURLOWE_MULTILINGUAL_MODEL "the multilingual model file"
    "${_murlowe_whisper_repo}/ggml-large-v3.bin" "3095033483"
    "64d182b440b98d5203c4f9bd541544d84c605196c4f7b845dfa11fb23594d1e2")
murlowe_model_source(MURLOWE_RUSSIAN_MODEL "the Russian model archive (tar.bz2)"
    "https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/sherpa-onnx-nemo-transducer-punct-giga-am-v3-russian-2025-12-16.tar.bz2"
    ""
    "f9620a0099019c6afcee26525ef9ed3297fa50dd5691c1902af0c948fc1a470b")
murlowe_model_source(MURLOWE_LLM_MODEL "the local clean-up model (GGUF)"
    "https://huggingface.co/unsloth/Qwen3-4B-Instruct-2507-GGUF/resolve/a06e946bb6b655725eafa393f4a9745d460374c9/Qwen3-4B-Instruct-2507-Q4_K_M.gguf"
    "2497281120"
    "3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597")
if(NOT MURLOWE_MODEL_SERVER STREQUAL "")
    set(MURLOWE_MODEL_SOURCES_CHANGED ON)
endif()
