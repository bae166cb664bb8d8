# The GAML writer tests load the built server, reader and writer modules as
# a host does, build native files with the library in their own process, and
# look into the written documents with pugixml.
find_package(pugixml REQUIRED)
target_link_libraries(test_${name} PRIVATE converter_objects pugixml::pugixml)
add_dependencies(test_${name} gaml2kov gamlreader gamlwriter)
target_compile_definitions(test_${name} PRIVATE GAML2KOV_MODULE="$<TARGET_FILE:gaml2kov>"
                                                GAMLREADER_MODULE="$<TARGET_FILE:gamlreader>"
                                                GAMLWRITER_MODULE="$<TARGET_FILE:gamlwriter>")
# The notes of the writer reach the test through the one call report; the
# documents are checked with expat, a parser that holds XML 1.0's rules.
target_link_options(test_${name} PRIVATE -Wl,--export-dynamic-symbol=gaml2kov_call_report_slot)
find_package(EXPAT REQUIRED)
target_link_libraries(test_${name} PRIVATE EXPAT::EXPAT)
