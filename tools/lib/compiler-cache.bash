# Sourced by tools/build and tools/release, after they set $repo and $cache: the compiler cache both
# builds share, so a release finds the objects the suite's build made.

# Compiler output is cached outside the clone; paths are made relative so any clone hits it.
export CCACHE_DIR=${CCACHE_DIR:-$cache/ccache}
export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=true
# A precompiled header is newer than the units that take it, and its defines are not in their text.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# A cache hit hashes every header its unit read, the precompiled one (200 MB) included: the inode
# cache hashes each file once.
export CCACHE_INODECACHE=true
