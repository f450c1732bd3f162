# Where the window writes its work files, tried as an unprivileged user.
add_executable(veltrano_work_location_tests ${CMAKE_CURRENT_LIST_DIR}/work_location_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/work_location_probe_test.cpp)
target_link_libraries(veltrano_work_location_tests PRIVATE veltrano_platform
    veltrano_test_support veltrano_warnings GTest::gtest_main)
gtest_discover_tests(veltrano_work_location_tests)
