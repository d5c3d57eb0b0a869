# The test programs of the Windows build, run under Wine (the tree's
# wine-run), and the checks of ZidOvave.dll itself.
#
# Left out here, as they need what only Linux has:
#   test_library_frame         the .so's dynamic symbol table (nm -D, dlopen) and
#                              the Linux debugger channel read from a forked
#                              child; the DLL's own export checks are below
#   test_mpg123_frame_decoder  forks and execs a decoding child under
#                              MALLOC_PERTURB_ settings of glibc's allocator
#   test_mpa_file_fifo         a named pipe (mkfifo)
#   test_ansi_path_utf8        KtAudioOpenA's path as UTF-8, the encoding of
#                              Linux file names (Windows: the ANSI code page)
#   test_denoise, test_orn_amr interpose the dependencies' functions through
#                              the dynamic linker (dlsym(RTLD_NEXT, ...)); the
#                              denoise lock test also reads /proc
#   test_tool                  the command-line tool, not built for Windows
foreach(name test_library_frame test_mpg123_frame_decoder test_mpa_file_fifo test_ansi_path_utf8 test_denoise test_orn_amr test_tool)
  list(REMOVE_ITEM ZV_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
endforeach()
# And one case: libmpg123's i386 SSE synthesis rounds 4 of the 46080 samples
# of the layer II fixture 1 apart from the x86-64 build, which this case
# compares exactly (the other reference comparisons allow 1).
set(ZV_TEST_FILTER_test_mpa_file -MpaFile.LayerTwoInsideWaveOpensThroughTheFallbackWithItsStartTime)
set(ZV_TEST_DEPENDENCIES zidovave)
# Wine reaches the Linux file system through drive Z:. M_PI from <cmath>.
set(ZV_TEST_DEFINITIONS ZV_FIXTURES_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    ZV_SHARED_LIBRARY="$<TARGET_FILE:zidovave>" _USE_MATH_DEFINES)

# Wine's first start in a fresh prefix builds it (several seconds); one
# test does that before the others, which would otherwise race for it.
add_test(NAME wine_prefix COMMAND ${ZV_WINE_RUN} wineboot -i)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set(ZV_TEST_PROPERTIES FIXTURES_REQUIRED wine)

set(ZV_WINDOWS_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/windows)
add_test(NAME dll_def_names COMMAND ${ZV_WINDOWS_TESTS}/exports.sh def ${ZV_DEF_FILE}
                                    ${ZV_WINDOWS_TESTS}/decorated_exports.cpp)
add_test(NAME dll_exports COMMAND ${ZV_WINDOWS_TESTS}/exports.sh dll $<TARGET_FILE:zidovave>
                                  ${ZV_WINDOWS_TESTS}/decorated_exports.cpp)
add_test(NAME dll_imports COMMAND ${ZV_WINDOWS_TESTS}/imports.sh $<TARGET_FILE:zidovave>)
add_test(NAME dll_thiscall COMMAND ${ZV_WINDOWS_TESTS}/thiscall.sh ${CMAKE_CXX_COMPILER}
                                   ${CMAKE_SOURCE_DIR}/include ${ZV_WINDOWS_TESTS}/thiscall_probe.cpp)

# A C++ caller through the import library, built beside the DLL, where the
# loader looks first (also when the tests are listed).
add_executable(dll_cxx_client ${ZV_WINDOWS_TESTS}/cxx_client.cpp)
set_target_properties(dll_cxx_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:zidovave>)
target_include_directories(dll_cxx_client PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(dll_cxx_client PRIVATE ${ZV_TEST_DEFINITIONS})
target_link_libraries(dll_cxx_client PRIVATE zidovave GTest::gtest_main)
gtest_discover_tests(dll_cxx_client DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES ${ZV_TEST_PROPERTIES})
