# The compiler cache and the fast linker, shared by the Linux and the Windows trees.
#
# The cache lives outside the checkout, so a fresh clone (CI's) reuses what an earlier build
# on this machine compiled. Paths below the source root are hashed relative to it, so two
# clones or work trees share their entries. QV_CCACHE=OFF builds without it.
option(QV_CCACHE "Compile through ccache when it is installed" ON)
find_program(QV_CCACHE_PROGRAM ccache)
if(QV_CCACHE AND QV_CCACHE_PROGRAM)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(qv_cache_home "$ENV{XDG_CACHE_HOME}")
  else()
    set(qv_cache_home "$ENV{HOME}/.cache")
  endif()
  set(QV_CCACHE_DIR "${qv_cache_home}/quillby-vantage/ccache" CACHE PATH
      "Where the compiler cache keeps its entries")
  get_filename_component(qv_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(qv_launcher env "CCACHE_DIR=${QV_CCACHE_DIR}" "CCACHE_BASEDIR=${qv_source_root}"
      CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=12G CCACHE_COMPILERCHECK=content
      # What ccache needs to cache a precompiled header and the objects that use it (the
      # header is compiled just before its users; no source of ours reads the time macros).
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${QV_CCACHE_PROGRAM})
  # The limit in the folder's own settings too, so that `ccache -s` and a cleanup by hand
  # keep it.
  execute_process(COMMAND env "CCACHE_DIR=${QV_CCACHE_DIR}" ${QV_CCACHE_PROGRAM}
                  --set-config=max_size=12G OUTPUT_QUIET ERROR_QUIET)
  set(CMAKE_C_COMPILER_LAUNCHER ${qv_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${qv_launcher})
endif()

# mold links the large sanitised test programs several times faster than ld.bfd.
option(QV_MOLD "Link with mold when it is installed (Linux trees)" ON)
find_program(QV_MOLD_PROGRAM mold)
if(QV_MOLD AND QV_MOLD_PROGRAM AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_link_options(-fuse-ld=mold)
endif()
