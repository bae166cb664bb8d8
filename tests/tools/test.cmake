# The host tests run the built host program (and kovinfo) against the built server,
# reader and writer modules, in the test's own $GAML2KOV_HOME, and against a
# stand-in for the server module of an older build.
add_library(older_converter MODULE ${CMAKE_CURRENT_LIST_DIR}/older_converter/module.cpp)
target_link_libraries(older_converter PRIVATE platform)
set_target_properties(older_converter PROPERTIES PREFIX "")
target_link_options(older_converter PRIVATE -Wl,--exclude-libs,ALL)

add_dependencies(test_${name} gaml2kov_host kovinfo gaml2kov gamlreader gamlwriter older_converter)
# The host runs through the same emulator as the tests, where there is one.
target_compile_definitions(test_${name} PRIVATE GAML2KOV_HOST_RUNNER="${CMAKE_CROSSCOMPILING_EMULATOR}"
                                                GAML2KOV_HOST="$<TARGET_FILE:gaml2kov_host>"
                                                KOVINFO="$<TARGET_FILE:kovinfo>"
                                                GAML2KOV_MODULE="$<TARGET_FILE:gaml2kov>"
                                                GAMLREADER_MODULE="$<TARGET_FILE:gamlreader>"
                                                GAMLWRITER_MODULE="$<TARGET_FILE:gamlwriter>"
                                                OLDER_CONVERTER_MODULE="$<TARGET_FILE:older_converter>"
                                                GAML2KOV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples"
                                                GAML2KOV_BUILD="${PROJECT_BINARY_DIR}"
                                                GAML2KOV_VERSION="${PROJECT_VERSION}")
