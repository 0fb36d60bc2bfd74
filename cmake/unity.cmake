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
# code in a namespace named after the file (CONTRIBUTING.md), so a test program's files are
# batched in their order. The libraries and the test support (testing/ folders) keep their
# helpers in the anonymous namespace of one shared namespace, which a batch merges, so their
# batches are formed from what each file declares (qv_unity_library below). No file leaves a
# macro defined for the files after it (cmake/check_unity_macros.py). QV_UNITY=OFF compiles
# every file alone, which shows an include that a file lacks and a neighbour in its batch
# supplied (cmake/README.md).
option(QV_UNITY "Compile the tests, libraries and test support in batches (unity build)" ON)
# Eight: two batches of eight took 79.1 CPU-seconds where one of sixteen took 53.5, but a
# one-file edit rebuilds its whole batch, which at sixteen reaches two minutes on two cores.
set(QV_UNITY_BATCH 8 CACHE STRING "Sources a unity batch of a test program holds at most")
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
# Sets rel to the path from the source root of the target's source, or to "" when the
# source is compiled alone: not C++, generated, outside the checkout, or with compile
# properties of its own.
macro(qv_unity_member)
  set(rel "")
  if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT source MATCHES "\\$<")
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    file(RELATIVE_PATH rel "${QV_UNITY_ROOT}" "${path}")
    if(rel MATCHES "^\\.\\./")
      set(rel "")
    endif()
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                     SKIP_UNITY_BUILD_INCLUSION GENERATED)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(rel "")
      endif()
    endforeach()
  endif()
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
    qv_unity_member()
    if(NOT rel)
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

# The libraries and the test support (qv_library, qv_subsystem): their files keep helpers in
# the anonymous namespace of one shared namespace, so a batch holds only files that keep no
# name apart from each other, as cmake/unity_batches.py forms them, for all such targets at
# once when the top list file has been read. Without Python they compile file by file.
# Sizes by cost (cmake/README.md): a library file compiles in about two seconds, so a batch
# of eight takes about five to rebuild after a one-file edit; a test support file takes six
# to fifteen, and batches of eight took no less CPU than batches of four, which rebuild in
# about sixteen seconds.
set(QV_UNITY_LIBRARY_BATCH 8 CACHE STRING "Sources a unity batch of a library holds at most")
set(QV_UNITY_SUPPORT_BATCH 4 CACHE STRING "Sources a unity batch of test support holds at most")
# qv_unity_library(TARGET SIZE): TARGET's sources in batches of at most SIZE.
function(qv_unity_library target size)
  if(NOT QV_UNITY)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(NOT Python3_Interpreter_FOUND)
    return()
  endif()
  get_property(listed GLOBAL PROPERTY qv_unity_libraries)
  if(NOT listed)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL
                                             qv_unity_library_batches)")
  endif()
  set_property(GLOBAL APPEND PROPERTY qv_unity_libraries ${target})
  set_property(TARGET ${target} PROPERTY qv_unity_size ${size})
  set_property(GLOBAL PROPERTY qv_unity_python "${Python3_EXECUTABLE}")
endfunction()
function(qv_unity_library_batches)
  get_property(targets GLOBAL PROPERTY qv_unity_libraries)
  get_property(python GLOBAL PROPERTY qv_unity_python)
  set(request "")
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(kept "")
    set(members "")
    foreach(source ${sources})
      qv_unity_member()
      if(rel)
        list(APPEND members "${rel}")
      else()
        list(APPEND kept "${source}")
      endif()
    endforeach()
    set(qv_kept_${target} ${kept})
    get_target_property(size ${target} qv_unity_size)
    string(APPEND request "${target}\t${size}\t${binary_dir}/${target}_unity\t${members}\n")
  endforeach()
  set(file "${CMAKE_BINARY_DIR}/unity_batches.txt")
  file(WRITE "${file}" "${request}")
  execute_process(COMMAND "${python}" "${QV_UNITY_ROOT}/cmake/unity_batches.py" form
                          "${QV_UNITY_ROOT}" "${file}"
                  OUTPUT_VARIABLE made RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmake/unity_batches.py could not form the batches")
  endif()
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${QV_UNITY_ROOT}/cmake/unity_batches.py"
               "${QV_UNITY_ROOT}/cmake/check_unity_macros.py")
  string(REPLACE "\n" ";" lines "${made}")
  foreach(line ${lines})
    string(FIND "${line}" "\t" tab)
    string(SUBSTRING "${line}" 0 ${tab} target)
    math(EXPR tab "${tab} + 1")
    string(SUBSTRING "${line}" ${tab} -1 batches)
    string(REPLACE "|" ";" batches "${batches}")
    set_property(TARGET ${target} PROPERTY SOURCES ${qv_kept_${target}} ${batches})
  endforeach()
endfunction()
