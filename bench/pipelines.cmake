# The engine memory pool against malloc and free, and the record sort against std::sort.
qv_bench(pipelines_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pipelines_bench.cpp DEPS engine)
