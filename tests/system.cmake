# The suites that need nothing of POSIX and so run on Windows too (tests/windows.cmake
# builds them there): the system layer by itself, a run on disk with the real sorter,
# and the table sort on files.
add_executable(veltrano_system_tests ${CMAKE_CURRENT_LIST_DIR}/system_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp)
target_link_libraries(veltrano_system_tests PRIVATE veltrano_platform veltrano_test_support
    veltrano_warnings GTest::gtest_main)
gtest_discover_tests(veltrano_system_tests)

add_executable(veltrano_job_tests ${CMAKE_CURRENT_LIST_DIR}/run_job_test.cpp)
target_link_libraries(veltrano_job_tests PRIVATE veltrano_job veltrano_test_support
    veltrano_warnings GTest::gtest_main)
add_dependencies(veltrano_job_tests veltrano-sort)
gtest_discover_tests(veltrano_job_tests)

add_executable(veltrano_table_sort_tests ${CMAKE_CURRENT_LIST_DIR}/table_sort_test.cpp)
target_link_libraries(veltrano_table_sort_tests PRIVATE veltrano_table_sort
    veltrano_test_support veltrano_warnings GTest::gtest_main)
gtest_discover_tests(veltrano_table_sort_tests)

# The run's list of its records' cells, handed to the sort program in shared memory.
add_executable(veltrano_handover_tests ${CMAKE_CURRENT_LIST_DIR}/cell_handover_test.cpp)
target_link_libraries(veltrano_handover_tests PRIVATE veltrano_job veltrano_table_sort
    veltrano_table_order veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_handover_tests PRIVATE
    VELTRANO_SORT="$<TARGET_FILE:veltrano-sort>")
add_dependencies(veltrano_handover_tests veltrano-sort)
gtest_discover_tests(veltrano_handover_tests)
