# The listing viewer's file side without Qt; built without the app too, so that the
# sanitizer build runs it.
add_executable(veltrano_viewer_model_tests text_file_test.cpp viewer_find_test.cpp)
target_link_libraries(veltrano_viewer_model_tests PRIVATE veltrano_viewer_model
    veltrano_test_support veltrano_warnings GTest::gtest_main)
gtest_discover_tests(veltrano_viewer_model_tests)
