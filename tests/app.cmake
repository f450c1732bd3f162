# The window's decisions and the file services, without Qt: in every build.
add_executable(veltrano_app_tests file_services_test.cpp menu_logic_test.cpp note_roll_test.cpp
    roll_plot_test.cpp
    notes_form_test.cpp player_state_test.cpp preview_queue_test.cpp starting_playback_test.cpp)
target_link_libraries(veltrano_app_tests PRIVATE veltrano_menu veltrano_starting_playback
    veltrano_test_support veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_app_tests PRIVATE VELTRANO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(veltrano_app_tests)

if(NOT VELTRANO_APP_ENABLED)
    return()
endif()

# The playback adapter, and the Qt window itself on the offscreen platform.
add_executable(veltrano_playback_tests fluid_playback_test.cpp)
target_link_libraries(veltrano_playback_tests PRIVATE veltrano_playback veltrano_roll_model veltrano_test_support
    veltrano_warnings GTest::gtest_main)
target_compile_definitions(veltrano_playback_tests PRIVATE
    VELTRANO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(veltrano_playback_tests)

add_executable(veltrano_window_tests mdlmenu_test.cpp)
set_target_properties(veltrano_window_tests PROPERTIES AUTOMOC ON)
target_link_libraries(veltrano_window_tests PRIVATE veltrano_window veltrano_viewer veltrano_test_support
    Qt6::Test veltrano_warnings)
target_compile_definitions(veltrano_window_tests PRIVATE
    VELTRANO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_test(NAME veltrano_window_tests COMMAND veltrano_window_tests)
set_tests_properties(veltrano_window_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The listing viewer offscreen (its Qt-free file side: viewer_model.cmake).
add_executable(veltrano_viewer_tests mdldisp_test.cpp)
set_target_properties(veltrano_viewer_tests PROPERTIES AUTOMOC ON)
target_link_libraries(veltrano_viewer_tests PRIVATE veltrano_viewer veltrano_test_support
    Qt6::Test veltrano_warnings)
add_test(NAME veltrano_viewer_tests COMMAND veltrano_viewer_tests)
set_tests_properties(veltrano_viewer_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# `veltrano --help` and `--version` answer on standard output and exit 0, with no display.
add_test(NAME veltrano_help_and_version COMMAND sh -c
    "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; help=$(\"$1\" --help) && version=$(\"$1\" --version) && echo \"$help\" | grep -q '^usage: veltrano' && [ \"$version\" = \"veltrano $2\" ]"
    sh $<TARGET_FILE:veltrano> ${PROJECT_VERSION})
