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

# Statuses against the files under faults injected exactly: kills and signals at the
# sorter's rename (held there by a preloaded rename), Ctrl+C to the process group,
# limits on the file size, memory and descriptors, and bad option values.
add_library(veltrano_rename_hold MODULE ${CMAKE_CURRENT_LIST_DIR}/rename_hold.cpp)
# Preloaded into sanitized programs too, it must not need the sanitizers' runtime.
target_compile_options(veltrano_rename_hold PRIVATE -fno-sanitize=all)
target_link_options(veltrano_rename_hold PRIVATE -fno-sanitize=all)
target_link_libraries(veltrano_rename_hold PRIVATE ${CMAKE_DL_LIBS})
add_executable(veltrano_signals_limits_tests ${CMAKE_CURRENT_LIST_DIR}/signals_limits_test.cpp)
target_link_libraries(veltrano_signals_limits_tests PRIVATE veltrano_converter veltrano_job
    veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_signals_limits_tests PRIVATE
    VELTRANO_CLI="$<TARGET_FILE:veltrano-convert>"
    VELTRANO_RENAME_HOLD="$<TARGET_FILE:veltrano_rename_hold>")
add_dependencies(veltrano_signals_limits_tests veltrano-convert veltrano-sort veltrano_rename_hold)
gtest_discover_tests(veltrano_signals_limits_tests)

# The work files as runs replace them: links, killed sorters, listings at once.
add_executable(veltrano_output_tests ${CMAKE_CURRENT_LIST_DIR}/output_file_test.cpp)
target_link_libraries(veltrano_output_tests PRIVATE veltrano_job veltrano_table_sort
    veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_output_tests PRIVATE
    VELTRANO_SORT="$<TARGET_FILE:veltrano-sort>")
add_dependencies(veltrano_output_tests veltrano-sort)
gtest_discover_tests(veltrano_output_tests)
