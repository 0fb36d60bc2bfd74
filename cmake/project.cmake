# Shared flags and the helpers every subsystem's CMakeLists.txt uses.

include(${CMAKE_CURRENT_LIST_DIR}/build_speed.cmake)

# -ffp-contract=off: no fused multiply-add, so guest float results match the console's and
# come out the same on every PC. -fno-strict-aliasing: guest memory is reinterpreted as
# many types.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-strict-aliasing)

# The test build treats every warning as an error and warns on shadowed names too.
if(QV_SANITIZE AND QV_TESTS AND NOT QV_FUZZ)
  set(qv_strict_default ON)
else()
  set(qv_strict_default OFF)
endif()
option(QV_STRICT "Warnings are errors, shadowed names warn (on in the test build)" ${qv_strict_default})
if(QV_STRICT)
  add_compile_options(-Werror -Wshadow)
endif()

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    # Compressed in the objects too, not only in what links them: a twelfth of an object.
    add_compile_options(-gz=zlib)
    add_link_options(-Wl,--compress-debug-sections=zlib)
  endif()
  # Line tables are all a sanitizer's backtrace needs.
  add_compile_options($<$<CONFIG:Debug>:-g1>)
endif()
# Test sources (the files of a qv_tests program) and their precompiled header leave out the
# null-pointer and alignment checks, which GCC puts on every access through a pointer or a
# reference: a quarter of a test object's compile time. The libraries, the test support
# (testing/ folders) and the fuzz targets keep every check (cmake/README.md says what this
# leaves unchecked).
set(qv_test_source_options "")
if(QV_SANITIZE)
  set(qv_test_source_options -fno-sanitize=null,alignment)
endif()

# The sanitised test tree builds every library as a shared object: the sanitizers' data
# (a check record for every instrumented access, about 100 MB of the game and engine
# alone) then sits once on disk instead of in each of the 180 test programs that link
# them, and each link is small. Registration from static initialisers still runs, as every
# library a program names is loaded (--no-as-needed).
if(QV_SANITIZE AND QV_TESTS AND NOT QV_FUZZ AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(qv_shared_default ON)
else()
  set(qv_shared_default OFF)
endif()
option(QV_SHARED_LIBS "Build the libraries as shared objects (on in the test build)" ${qv_shared_default})

# The sanitised trees' static archives (test support, the tests' main) are thin: they name
# their objects instead of holding a second copy of them.
if(QV_SANITIZE AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()
if(QV_SHARED_LIBS)
  add_link_options(-Wl,--no-as-needed)
endif()
# Sanitised programs link position-dependent. The address sanitizer keeps a record of every
# global and string literal, holding pointers: in a position-independent program each
# pointer is a dynamic relocation, a third of a test program's size (and ~100 MB in one that
# links the game and engine statically).
if(QV_SANITIZE AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
endif()

# The fuzz build: every library carries the fuzzer's coverage and both sanitizers; the
# fuzz targets alone link the fuzzer's driver (fuzz/CMakeLists.txt).
if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-16)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

# qv_library(NAME [KEEP_WHOLE] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]): one library of a
# subsystem folder, static (shared with QV_SHARED_LIBS).
# KEEP_WHOLE is for a library whose objects register themselves from static initialisers
# (kernel exports, the file system's exports, translated functions, engine and game
# rows): nothing refers to such an object by name, so a plain archive would lose it. The
# archive is then NAME_archive, and NAME an interface target that links it as
# $<LINK_LIBRARY:WHOLE_ARCHIVE,NAME_archive>, so every program linking NAME loads all of
# it, once (with QV_SHARED_LIBS, NAME_archive is a shared object that NAME links plainly).
# Set source and compile properties on NAME_archive. This is the one way the
# project keeps such objects; use it for every library that registers so, and no other.
function(qv_library name)
  cmake_parse_arguments(ARG "KEEP_WHOLE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(lib ${name})
  if(ARG_KEEP_WHOLE)
    set(lib ${name}_archive)
  endif()
  set(kind STATIC)
  if(QV_SHARED_LIBS)
    set(kind SHARED)
  endif()
  add_library(${lib} ${kind} ${ARG_SOURCES})
  qv_unity_library(${lib} ${QV_UNITY_LIBRARY_BATCH})
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${lib} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${lib} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
  if(ARG_KEEP_WHOLE)
    add_library(${name} INTERFACE)
    if(QV_SHARED_LIBS)
      # A shared object holds every object of its library already.
      target_link_libraries(${name} INTERFACE ${lib})
    else()
      target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    endif()
  endif()
endfunction()

# Every test program compiles GoogleTest, GoogleMock and the standard headers the tests use
# most from one precompiled header, made once by qv_test_pch: about a quarter of a test
# file's compile time. All test programs share the flags it needs (GCC refuses a header
# made with others, and -Winvalid-pch makes that an error). QV_PCH=OFF compiles without.
option(QV_PCH "Compile the tests with a precompiled GoogleTest header (GCC)" ON)
function(qv_use_test_pch target)
  if(NOT QV_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(NOT TARGET qv_test_pch)
    set(source "${PROJECT_BINARY_DIR}/qv_test_pch.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The owner of the tests' precompiled header.\n")
    add_library(qv_test_pch OBJECT "${source}")
    target_link_libraries(qv_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_include_directories(qv_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(qv_test_pch PRIVATE ${qv_test_source_options})
    target_precompile_headers(qv_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm>
                              <atomic> <chrono> <cstring> <filesystem> <fstream> <string>
                              <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM qv_test_pch)
  # When ccache falls back to preprocessing, this keeps the header's use in its output.
  target_compile_options(${target} PRIVATE -fpch-preprocess)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/unity.cmake)

# qv_tests(NAME [SERIAL] LABELS ... SOURCES ... [DEPS ...] [ENVIRONMENT ...] [PREFIX p]
# [RESOURCE_LOCK r] [TESTS_PER_SHARD n] [TEST_SECONDS s] [COST c]): one GoogleTest executable. CTest runs it as shards,
# NAME.0 to NAME.<N-1> (PREFIX before the name, for a program that runs another program's
# tests again under a switch), each running every Nth of its tests, and each test still in a
# process of its own, forked by the program's main (platform/testing/test_main/) after the
# start-up; every shard carries the labels. The shards hold QV_TESTS_PER_SHARD tests or
# TESTS_PER_SHARD (1 for programs whose tests run whole programs for minutes), so that every
# core gets work while the start-up is paid a few times per program, not once per test.
# RESOURCE_LOCK keeps its shards from running beside other tests that hold the same resource
# (a fixed port); SERIAL runs them with no other test beside them. COST has CTest start
# them before cheaper tests when it has no times of an earlier run (a run of several minutes
# started last leaves the other cores idle at the end). TEST_SECONDS replaces the
# time a test may run, for whole-program runs that take minutes on a loaded small machine.
set(QV_TESTS_PER_SHARD 20 CACHE STRING "Tests a CTest shard of a test program runs at most")
# The seconds a test may run before the main kills it; a shard has that for each of its tests.
set(qv_test_seconds 180)
function(qv_tests name)
  if(NOT QV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "PREFIX;RESOURCE_LOCK;TESTS_PER_SHARD;TEST_SECONDS;COST"
                        "LABELS;SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qv_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest qv_test_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${qv_test_source_options})
  qv_use_test_pch(${name})
  set(test_seconds ${qv_test_seconds})
  if(ARG_TEST_SECONDS)
    set(test_seconds ${ARG_TEST_SECONDS})
  endif()
  set(per_shard ${QV_TESTS_PER_SHARD})
  if(ARG_TESTS_PER_SHARD)
    set(per_shard ${ARG_TESTS_PER_SHARD})
  endif()
  # The number of tests, counted when the program is linked; CTest makes the shards from it.
  set(count_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_test_count.txt")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DOUTPUT=${count_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/count_tests.cmake
    BYPRODUCTS ${count_file} VERBATIM)
  set(properties "LABELS \"${ARG_LABELS}\"")
  if(ARG_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT \"${ARG_ENVIRONMENT}\"")
  endif()
  if(ARG_RESOURCE_LOCK)
    string(APPEND properties " RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\"")
  endif()
  if(ARG_COST)
    string(APPEND properties " COST ${ARG_COST}")
  endif()
  if(ARG_SERIAL)
    string(APPEND properties " RUN_SERIAL TRUE")
  endif()
  set(shards_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_shards.cmake")
  set(shards_template "${CMAKE_CURRENT_BINARY_DIR}/${name}_shards.cmake.in")
  set(entry "${ARG_PREFIX}${name}")
  set(times "${PROJECT_BINARY_DIR}/Testing/Temporary/test_times")
  file(WRITE "${shards_template}"
    "if(NOT EXISTS \"${count_file}\")\n"
    "  add_test(\"${entry}_NOT_BUILT\" \"${entry}_NOT_BUILT\")\n"
    "  return()\n"
    "endif()\n"
    "file(READ \"${count_file}\" count)\n"
    "string(STRIP \"\${count}\" count)\n"
    "math(EXPR shards \"(\${count} + ${per_shard} - 1) / ${per_shard}\")\n"
    "if(shards LESS 1)\n"
    "  set(shards 1)\n"
    "endif()\n"
    "math(EXPR timeout \"((\${count} + \${shards} - 1) / \${shards}) * ${test_seconds} + 60\")\n"
    "math(EXPR last \"\${shards} - 1\")\n"
    "foreach(shard RANGE 0 \${last})\n"
    "  add_test(\"${entry}.\${shard}\" \"$<TARGET_FILE:${name}>\" \"--test_shard=\${shard}/\${shards}\"\n"
    "           \"--test_timeout=${test_seconds}\" \"--test_times=${times}/${entry}.\${shard}.txt\")\n"
    "  set_tests_properties(\"${entry}.\${shard}\" PROPERTIES ${properties} TIMEOUT \${timeout}\n"
    "                      WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")\n"
    "endforeach()\n")
  file(GENERATE OUTPUT "${shards_file}" INPUT "${shards_template}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${shards_file}")
endfunction()

# qv_bench(NAME SOURCES ... DEPS ... [RESOURCE_LOCK r]): a Google Benchmark program under
# bench/, and with QV_TESTS its test entry bench.NAME (label bench); RESOURCE_LOCK as for
# qv_tests, for a benchmark that runs a whole program.
function(qv_bench name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # A figure and its baseline are often the same few instructions in a loop of a nanosecond;
  # where each loop starts decides then how many fetch windows of the front end it takes
  # (and, on processors with the jump erratum, whether its branch stays in the decoded-op
  # cache), which once measured identical loops 1.4-1.9x apart. Every loop starts on its
  # own 64 bytes and no branch crosses or ends on a 32-byte line.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE -falign-loops=64)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wa,-mbranches-within-32B-boundaries)
    else()
      target_compile_options(${name} PRIVATE -mbranches-within-32B-boundaries)
    endif()
  endif()
  # In the test tree every benchmark program is a test entry that runs each of its cases for
  # one iteration, so that a benchmark that no longer runs fails there; a crash, an error a
  # benchmark ends with or a non-zero status fails it. Its figures mean nothing there. The
  # programs that draw on lavapipe need the Vulkan suppressions of the leak checker.
  if(QV_TESTS)
    add_test(NAME bench.${name} COMMAND ${name} --benchmark_min_time=0)
    set_tests_properties(bench.${name} PROPERTIES LABELS bench TIMEOUT 300
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/gpu/vulkan/testing/lsan_suppressions.txt:print_suppressions=0")
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(bench.${name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
  endif()
endfunction()

# qv_subsystem(NAME [KEEP_WHOLE] [LABELS ...] [DEPS ...] [PRIVATE_DEPS ...]
# [ENVIRONMENT ...]): the static
# library NAME made of every .cpp below this folder except tests (*_test.cpp), program
# entries (main.cpp) and test support (testing/); KEEP_WHOLE as for qv_library (runtime,
# boot, and the engine and game libraries). testing/*.cpp, when present, becomes
# NAME_testing. Each folder holding *_test.cpp files gets one test program whose tests carry
# the label NAME and, below the top, the subfolder's name. Files *_env_test.cpp
# are left for an explicit qv_tests() call with its ENVIRONMENT. LABELS replaces
# NAME as the base labels (gpu/shadergen: LABELS gpu shadergen). ENVIRONMENT is given to
# every test of those programs.
function(qv_subsystem name)
  cmake_parse_arguments(ARG "KEEP_WHOLE" "" "LABELS;DEPS;PRIVATE_DEPS;ENVIRONMENT" ${ARGN})
  set(base_labels ${name})
  if(ARG_LABELS)
    set(base_labels ${ARG_LABELS})
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/testing/")
  # Windows files (*_win.cpp) belong to the Windows tree's own lists (windows/).
  list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  set(keep_whole "")
  if(ARG_KEEP_WHOLE)
    set(keep_whole KEEP_WHOLE)
  endif()
  qv_library(${name} ${keep_whole} SOURCES ${sources} DEPS ${ARG_DEPS}
             PRIVATE_DEPS ${ARG_PRIVATE_DEPS})

  # The fuzz build makes the test support too: fuzz targets stand on the tests' fixtures.
  if(NOT QV_TESTS AND NOT QV_FUZZ)
    return()
  endif()
  set(test_deps ${name})
  # Test support may sit in any testing/ folder of the tree (base/settings/testing/).
  file(GLOB_RECURSE testing_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER testing_sources INCLUDE REGEX "/testing/")
  # A test of the support itself (game/testing/) is its folder's test program's, not the
  # support's.
  list(FILTER testing_sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER testing_sources EXCLUDE REGEX "_win\\.cpp$")
  list(FILTER testing_sources EXCLUDE REGEX "/testing/test_main/")
  if(testing_sources)
    # Static, so that GoogleTest's one copy stays in the test program; position-independent
    # where a shared library links it (a test title's disc writer).
    add_library(${name}_testing STATIC ${testing_sources})
    qv_unity_library(${name}_testing ${QV_UNITY_SUPPORT_BATCH})
    if(QV_SHARED_LIBS)
      set_target_properties(${name}_testing PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_include_directories(${name}_testing PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_testing PUBLIC ${name} GTest::gtest)
    set(test_deps ${name}_testing ${name})
  endif()
  if(NOT QV_TESTS)
    return()
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  list(FILTER tests EXCLUDE REGEX "_env_test\\.cpp$")
  list(FILTER tests EXCLUDE REGEX "_win_test\\.cpp$")
  set(test_dirs "")
  foreach(t ${tests})
    get_filename_component(d ${t} DIRECTORY)
    list(APPEND test_dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES test_dirs)
  foreach(d ${test_dirs})
    file(GLOB dir_tests CONFIGURE_DEPENDS "${d}/*_test.cpp")
    list(FILTER dir_tests EXCLUDE REGEX "_env_test\\.cpp$")
    list(FILTER dir_tests EXCLUDE REGEX "_win_test\\.cpp$")
    file(RELATIVE_PATH rel ${dir} ${d})
    if(rel STREQUAL "")
      set(exe ${name}_tests)
      set(labels ${base_labels})
    else()
      string(REPLACE "/" "_" flat ${rel})
      string(REPLACE "/" ";" parts ${rel})
      list(GET parts 0 sub)
      set(exe ${name}_${flat}_tests)
      set(labels ${base_labels} ${sub})
    endif()
    qv_tests(${exe} LABELS ${labels} SOURCES ${dir_tests} DEPS ${test_deps}
             ENVIRONMENT ${ARG_ENVIRONMENT})
  endforeach()
endfunction()

# Embeds a font file of Debian's packages into a library at build time, so that the program
# never reads the system's font folders: FUNCTION(), declared in HEADER inside NAMESPACE,
# returns its bytes as that namespace's EmbeddedFont.
function(qv_embed_font target function file header namespace)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp")
  set(script "${PROJECT_SOURCE_DIR}/cmake/embed_font.cmake")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DFUNCTION=${function}
            -DHEADER=${header} -DNAMESPACE=${namespace} -P "${script}"
    DEPENDS "${file}" "${script}"
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE "${out}")
endfunction()

# Debian's fontTools (python3-fonttools, scripts/deps.sh) is installed for Debian's own
# interpreter, which another python3 earlier on the path does not see.
function(qv_fonttools_python out)
  get_property(python GLOBAL PROPERTY QV_FONTTOOLS_PYTHON)
  if(NOT python)
    find_program(QV_FONTTOOLS_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
    set(python "${QV_FONTTOOLS_PYTHON}")
    if(NOT python)
      message(FATAL_ERROR "The digits font is made with fontTools: /usr/bin/python3 is missing "
                          "(scripts/deps.sh installs python3 and python3-fonttools)")
    endif()
    execute_process(COMMAND "${python}" -c "import fontTools.subset" RESULT_VARIABLE found
                    OUTPUT_QUIET ERROR_QUIET)
    if(NOT found EQUAL 0)
      message(FATAL_ERROR "The digits font is made with fontTools, which ${python} cannot "
                          "import: install Debian's python3-fonttools (scripts/deps.sh)")
    endif()
    set_property(GLOBAL PROPERTY QV_FONTTOOLS_PYTHON "${python}")
  endif()
  set(${out} "${python}" PARENT_SCOPE)
endfunction()

# Embeds as qv_embed_font does the digits font that cmake/digits_font.py makes from a whole
# font FILE: the percent sign and the font's lining digits alone. The build stops with the
# script's message when the file has no lining figures.
function(qv_embed_digits_font target function file header namespace)
  qv_fonttools_python(python)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${function}.ttf")
  set(script "${PROJECT_SOURCE_DIR}/cmake/digits_font.py")
  add_custom_command(OUTPUT "${out}"
    COMMAND "${python}" "${script}" "${file}" "${out}"
    DEPENDS "${file}" "${script}"
    COMMENT "Making the digits font from ${file}")
  qv_embed_font(${target} ${function} "${out}" ${header} ${namespace})
endfunction()
