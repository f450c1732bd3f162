# Cancelled runs, in the converter, the job and the command line, on files from the
# benchmarks' generator.
add_executable(veltrano_cancel_tests ${CMAKE_CURRENT_LIST_DIR}/cancel_test.cpp
    ${PROJECT_SOURCE_DIR}/bench/midi_generator.cpp)
target_link_libraries(veltrano_cancel_tests PRIVATE veltrano_converter veltrano_job
    veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_cancel_tests PRIVATE
    VELTRANO_CLI="$<TARGET_FILE:veltrano-convert>")
add_dependencies(veltrano_cancel_tests veltrano-convert veltrano-sort)
gtest_discover_tests(veltrano_cancel_tests)
