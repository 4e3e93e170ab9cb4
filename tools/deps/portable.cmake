# Read right after whisper.cpp's project(), where it overrides tools/deps' choice of GGML_NATIVE
# before ggml reads it: with it off, ggml targets the x86-64-v3 level (AVX2, FMA, F16C) on x86_64
# and the base level elsewhere, so a release runs on processors other than the one that built it.
set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
