# The device state shadow's flush before a draw with nothing to send, against comparing the
# same 298 words of two host arrays.
qv_bench(device_states_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_states_bench.cpp
         DEPS engine)
