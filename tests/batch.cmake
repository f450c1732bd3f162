# Many files in one call: the batch unit and its texts in-process, the command line's
# batches as child processes.
add_executable(veltrano_batch_tests
    ${CMAKE_CURRENT_LIST_DIR}/batch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/batch_report_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_batch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_names_test.cpp
)
target_link_libraries(veltrano_batch_tests PRIVATE veltrano_cli_batch veltrano_job
    veltrano_platform veltrano_converter veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_batch_tests PRIVATE
    VELTRANO_CLI="$<TARGET_FILE:veltrano-convert>")
add_dependencies(veltrano_batch_tests veltrano-convert)
gtest_discover_tests(veltrano_batch_tests)
