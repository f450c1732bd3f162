# The tuned converter gives the bytes of the straightforward one, on files made by the
# benchmarks' generator.
add_executable(veltrano_performance_tests performance_test.cpp read_ahead_test.cpp)
target_link_libraries(veltrano_performance_tests PRIVATE veltrano_converter veltrano_job
    veltrano_midi_generator veltrano_warnings veltrano_test_support GTest::gtest_main)
gtest_discover_tests(veltrano_performance_tests)
