# Cancelled runs, in the converter, the job and the command line, on files from the
# benchmarks' generator. The command line is stopped at its points by a preloaded library.
add_library(veltrano_stop_at MODULE ${CMAKE_CURRENT_LIST_DIR}/stop_at.cpp)
# Preloaded into sanitized programs too, it must not need the sanitizers' runtime.
target_compile_options(veltrano_stop_at PRIVATE -fno-sanitize=all)
target_link_options(veltrano_stop_at PRIVATE -fno-sanitize=all)
target_link_libraries(veltrano_stop_at PRIVATE ${CMAKE_DL_LIBS})
add_executable(veltrano_cancel_tests ${CMAKE_CURRENT_LIST_DIR}/cancel_test.cpp
    ${PROJECT_SOURCE_DIR}/bench/midi_generator.cpp)
target_link_libraries(veltrano_cancel_tests PRIVATE veltrano_converter veltrano_job
    veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_cancel_tests PRIVATE
    VELTRANO_CLI="$<TARGET_FILE:veltrano-convert>"
    VELTRANO_STOP_AT="$<TARGET_FILE:veltrano_stop_at>")
add_dependencies(veltrano_cancel_tests veltrano-convert veltrano-sort veltrano_stop_at)
gtest_discover_tests(veltrano_cancel_tests)
