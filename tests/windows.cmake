# The suites that need nothing of POSIX, cross-built for Windows and run under Wine by
# scripts/test.d/70-windows.sh: the converter, the job, the system layer and the sorter.
# The programs and the suites share one folder, so that each run finds the sorter
# beside itself, as veltrano-convert.exe does.
add_executable(veltrano_converter_tests
    input_window_test.cpp
    record_writer_test.cpp
    conversion_test.cpp
    time_base_test.cpp
    note_table_test.cpp
    note_table_list_test.cpp
    malformed_test.cpp
    midi_writer_test.cpp
)
target_link_libraries(veltrano_converter_tests PRIVATE veltrano_converter veltrano_test_support
    veltrano_warnings GTest::gtest_main)

add_executable(veltrano_job_tests run_job_test.cpp top_voice_test.cpp)
target_link_libraries(veltrano_job_tests PRIVATE veltrano_job veltrano_midi_generator
    veltrano_test_support veltrano_warnings GTest::gtest_main)
add_dependencies(veltrano_job_tests veltrano-sort)

add_executable(veltrano_system_tests system_file_test.cpp command_line_test.cpp
    windows_console_test.cpp work_location_probe_test.cpp)
target_link_libraries(veltrano_system_tests PRIVATE veltrano_platform veltrano_test_support
    veltrano_warnings GTest::gtest_main)

add_executable(veltrano_table_sort_tests table_sort_test.cpp table_order_test.cpp)
target_link_libraries(veltrano_table_sort_tests PRIVATE veltrano_table_sort veltrano_table_order
    veltrano_test_support veltrano_warnings GTest::gtest_main)

# The window's brain against a fake host, with the file and folder services it walks;
# the runs find veltrano-sort.exe beside the suite.
add_executable(veltrano_brain_tests menu_logic_test.cpp file_services_test.cpp
    preview_queue_test.cpp notes_form_test.cpp note_roll_test.cpp roll_plot_test.cpp
    player_state_test.cpp viewer_find_test.cpp)
target_link_libraries(veltrano_brain_tests PRIVATE veltrano_menu veltrano_viewer_model
    veltrano_test_support
    veltrano_warnings GTest::gtest_main)
add_dependencies(veltrano_brain_tests veltrano-sort)

add_executable(veltrano-hold-lock lock_holder_main.cpp)
target_link_libraries(veltrano-hold-lock PRIVATE veltrano_platform veltrano_warnings)

# Drives veltrano.exe over SendMessage for scripts/test.d/75-windows-window.sh.
add_executable(veltrano-window-driver win32_window_driver.cpp)
target_compile_definitions(veltrano-window-driver PRIVATE UNICODE _UNICODE _WIN32_WINNT=0x0A00
    WINVER=0x0A00)
target_include_directories(veltrano-window-driver PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(veltrano-window-driver PRIVATE -municode)
target_link_libraries(veltrano-window-driver PRIVATE veltrano_warnings comctl32 gdi32 user32)
