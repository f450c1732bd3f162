# The table sort against GNU sort, the reference for the order (only the tests run
# it), with the benchmarks' generator for benchmark-like record files.
add_executable(veltrano_sorter_tests ${CMAKE_CURRENT_LIST_DIR}/sorter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_sort_parts_test.cpp)
target_link_libraries(veltrano_sorter_tests PRIVATE veltrano_table_sort veltrano_table_order
    veltrano_midi_generator
    veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_sorter_tests PRIVATE
    VELTRANO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELTRANO_SORT="$<TARGET_FILE:veltrano-sort>"
    VELTRANO_CLI="$<TARGET_FILE:veltrano-convert>")
add_dependencies(veltrano_sorter_tests veltrano-sort veltrano-convert)
gtest_discover_tests(veltrano_sorter_tests)
# AddressSanitizer reserves terabytes of address space: a limited sorter cannot start.
if(VELTRANO_SANITIZE)
    target_compile_definitions(veltrano_sorter_tests PRIVATE VELTRANO_SANITIZED=1)
endif()

# The table order alone: no platform, no thread, as the web page builds it.
add_executable(veltrano_table_order_tests ${CMAKE_CURRENT_LIST_DIR}/table_order_test.cpp)
target_link_libraries(veltrano_table_order_tests PRIVATE veltrano_table_order
    veltrano_test_support veltrano_warnings GTest::gtest_main)
gtest_discover_tests(veltrano_table_order_tests)
