# Unity builds of test programs, for the Linux trees (project.cmake) and the Windows tree
# (windows/CMakeLists.txt). The files of a batch are named by their path from the source root
# of the checkout, QV_UNITY_ROOT.
get_filename_component(QV_UNITY_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Unity builds: a test program's sources are compiled in batches, each batch one translation
# unit that includes its files in turn, so that the headers and templates they share
# (fixtures, fakes, generated rows, GoogleTest) are parsed and instantiated once a batch
# instead of once a file: eight test files of one folder took 122.6 s of CPU one by one and
# 27.8 s as one unit. The batch files are made in the build tree and include their sources
# by their path from the source root, so two clones of the project make the same files and
# share the compiler cache. A file with compile definitions, options or include folders of
# its own, or SKIP_UNITY_BUILD_INCLUSION, is compiled alone: its definitions hold paths of
# the tree (golden files, helper programs), which would make its whole batch miss the cache
# in another clone. Names at file level must be unique in a batch: each test file keeps its
# code in a namespace named after the file (CONTRIBUTING.md). The test support (testing/
# folders) and the libraries are compiled file by file: their files keep helpers in the
# anonymous namespace of one shared namespace, which a batch would merge, so that a helper
# of one file could take another file's calls unseen (two guest-text readers that stop at
# 1024 and 4096 bytes would have). QV_UNITY=OFF compiles every file alone, which shows an
# include that a file lacks and a neighbour in its batch supplied (cmake/README.md).
option(QV_UNITY "Compile the test programs in batches of sources (unity build)" ON)
# Eight: two batches of eight took 79.1 CPU-seconds where one of sixteen took 53.5, but a
# one-file edit rebuilds its whole batch, which at sixteen reaches two minutes on two cores.
set(QV_UNITY_BATCH 8 CACHE STRING "Sources a unity batch holds at most")
function(qv_unity target)
  if(QV_UNITY)
    # At the end of the top list file, so that the source properties set after the target is
    # made, by its folder or a folder above it, are seen.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL
                                             qv_unity_batches [[${target}]])")
  endif()
endfunction()
# Closes the batch being filled in qv_unity_batches: a batch of one file is compiled as it
# is, a larger one becomes a unity file of the build tree.
macro(qv_unity_close_batch)
  list(LENGTH batch size)
  if(size EQUAL 1)
    list(APPEND made "${QV_UNITY_ROOT}/${batch}")
  elseif(size GREATER 1)
    set(content "// One unity batch of ${target}, made by the build (cmake/unity.cmake).\n")
    foreach(member ${batch})
      string(APPEND content "#include \"${member}\"\n")
    endforeach()
    set(file "${binary_dir}/${target}_unity/${index}.cpp")
    file(CONFIGURE OUTPUT "${file}" CONTENT "${content}")
    list(APPEND made "${file}")
    math(EXPR index "${index} + 1")
  endif()
  set(batch "")
endmacro()
function(qv_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  # The files compiled alone, then the batches' files in their order.
  set(kept "")
  set(made "")
  set(batch "")
  set(index 0)
  foreach(source ${sources})
    set(alone FALSE)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "\\$<")
      set(alone TRUE)
    else()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      file(RELATIVE_PATH rel "${QV_UNITY_ROOT}" "${path}")
      if(rel MATCHES "^\\.\\./")
        set(alone TRUE)
      endif()
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                       SKIP_UNITY_BUILD_INCLUSION GENERATED)
        get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
    endif()
    if(alone)
      list(APPEND kept "${source}")
      continue()
    endif()
    list(APPEND batch "${rel}")
    list(LENGTH batch size)
    if(size GREATER_EQUAL QV_UNITY_BATCH)
      qv_unity_close_batch()
    endif()
  endforeach()
  qv_unity_close_batch()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${made})
endfunction()
