# Cross build of the web page's core: Debian's clang and lld with wasi-libc and the
# wasm32 libc++ (scripts/install-deps.sh web). That libc++ has no threads and no
# exceptions, so neither may the code it builds.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
# Smallest and whole-program: the page carries the module inlined (goal: 200 KB).
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -flto -DNDEBUG" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-Oz -flto" CACHE STRING "")
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
# Linking a test program needs the reactor's flags; a library is enough to check.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
