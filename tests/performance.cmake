# The tuned converter gives the bytes of the straightforward one, on files made by the
# benchmarks' generator (compiled in here, so the test runs without VELTRANO_BENCH).
add_executable(veltrano_performance_tests performance_test.cpp read_ahead_test.cpp
    ${PROJECT_SOURCE_DIR}/bench/midi_generator.cpp)
target_include_directories(veltrano_performance_tests PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(veltrano_performance_tests PRIVATE veltrano_converter veltrano_job veltrano_warnings
    veltrano_test_support GTest::gtest_main)
gtest_discover_tests(veltrano_performance_tests)
