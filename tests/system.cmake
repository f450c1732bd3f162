# The system layer by itself: files, the output file, the lock, the program's place.
# It needs nothing of POSIX, so that the same suite runs on Windows.
add_executable(veltrano_system_tests ${CMAKE_CURRENT_LIST_DIR}/system_file_test.cpp)
target_link_libraries(veltrano_system_tests PRIVATE veltrano_platform veltrano_warnings
    GTest::gtest_main)
gtest_discover_tests(veltrano_system_tests)
