# Reliability suites: malformed files, the fuzz regression replay, failing platforms
# and concurrent runs.
add_executable(veltrano_reliability_tests
    ${CMAKE_CURRENT_LIST_DIR}/malformed_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/concurrency_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/note_table_list_test.cpp
)
target_link_libraries(veltrano_reliability_tests PRIVATE veltrano_converter veltrano_job
    veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_reliability_tests PRIVATE
    VELTRANO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELTRANO_FUZZ_DIR="${PROJECT_SOURCE_DIR}/fuzz"
    VELTRANO_CLI="$<TARGET_FILE:veltrano-convert>")
gtest_discover_tests(veltrano_reliability_tests)

# The work files as runs replace them: links, killed sorters, listings at once.
add_executable(veltrano_output_tests ${CMAKE_CURRENT_LIST_DIR}/output_file_test.cpp)
target_link_libraries(veltrano_output_tests PRIVATE veltrano_job veltrano_table_sort
    veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_output_tests PRIVATE
    VELTRANO_SORT="$<TARGET_FILE:veltrano-sort>")
add_dependencies(veltrano_output_tests veltrano-sort)
gtest_discover_tests(veltrano_output_tests)
