# The box walk of a built collision tree with a leaf callback that tests the leaf's
# triangles, against the triangle-box test on every triangle of the mesh.
qv_bench(collision_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/collision_bench.cpp DEPS engine)
