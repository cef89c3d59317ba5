# The conversion run's cost beyond the converter's own (bench/run_overhead.sh runs it).
add_executable(run_overhead_bench ${CMAKE_CURRENT_LIST_DIR}/run_overhead.cpp)
set_target_properties(run_overhead_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(run_overhead_bench PRIVATE qm_conversion qm_warnings)
