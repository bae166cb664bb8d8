# The host tests run the built host program (and kovinfo) against the built server,
# reader and writer modules, in the test's own $GAML2KOV_HOME, and against a
# stand-in for the server module of an older build; and install them from
# the build with the source's Makefile.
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
                                                GAML2KOV_SOURCE="${PROJECT_SOURCE_DIR}"
                                                GAML2KOV_VERSION="${PROJECT_VERSION}")

# The message tables' tests read the page of messages, and make the host name modules
# that are not the converter's: the converter tests' reader of a negative
# count, the signing tests' stand-in (a library that is no server), and a
# library that passes for a server but registers nothing.
add_library(registers_nothing MODULE ${CMAKE_CURRENT_LIST_DIR}/registers_nothing/module.cpp)
target_include_directories(registers_nothing PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(registers_nothing PROPERTIES PREFIX "")
add_dependencies(test_${name} negative_reader talvo_cr registers_nothing)
target_compile_definitions(test_${name} PRIVATE GAML2KOV_MESSAGES="${PROJECT_SOURCE_DIR}/docs/messages.md"
                                                NEGATIVE_READER_MODULE="$<TARGET_FILE:negative_reader>"
                                                NOT_A_SERVER_MODULE="$<TARGET_FILE:talvo_cr>"
                                                REGISTERS_NOTHING_MODULE="$<TARGET_FILE:registers_nothing>")

# The kovinfo tests parse its pictures with expat, and draw pictures in
# their own process, as kovinfo --plot does; the conversion tests convert
# between formats in their own process, as convert does.
find_package(EXPAT REQUIRED)
target_link_libraries(test_${name} PRIVATE EXPAT::EXPAT kovinfo_parts gaml2kov_parts)

# The GAML writer's notes reach the conversions in this process through the
# one call report, as they reach the host.
target_link_options(test_${name} PRIVATE -Wl,--export-dynamic-symbol=gaml2kov_call_report_slot)

# The conversion tests read the public JCAMP-DX files as convert reads its
# input; the larger ones from the shared folder beside the repository, as
# the exchange tests do.
get_filename_component(jcamp_shared ${PROJECT_SOURCE_DIR}/../shared/jcamp ABSOLUTE)
target_compile_definitions(test_${name} PRIVATE GAML2KOV_JCAMP_SHARED="${jcamp_shared}")
