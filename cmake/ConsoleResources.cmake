# The Windows console programs' resources: an icon, version information, and a manifest
# that makes them long-path aware, runs them with UTF-8 as their code page and names the
# Windows versions they are made for. No-op elsewhere.
function(veltrano_console_resources target name description)
    if(NOT WIN32)
        return()
    endif()
    string(REPLACE "." "," VELTRANO_VERSION_COMMAS "${PROJECT_VERSION},0")
    set(VELTRANO_VERSION4 "${PROJECT_VERSION}.0")
    set(VELTRANO_ICON "${PROJECT_SOURCE_DIR}/data/icons/veltrano.ico")
    set(VELTRANO_RC_NAME "${name}")
    set(VELTRANO_RC_FILE "${target}")
    set(VELTRANO_RC_DESCRIPTION "${description}")
    set(VELTRANO_RC_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/console.manifest.in ${target}.manifest @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/console.rc.in ${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
