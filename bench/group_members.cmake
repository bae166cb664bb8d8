# The group benchmark loads the built server, reader and writer as a host
# does, makes its documents from the examples with pugixml and reads the
# groups back, and copies them, with the host's own parts.
find_package(pugixml REQUIRED)
add_dependencies(bench_${name} gaml2kov gamlreader gamlwriter)
target_link_libraries(bench_${name} PRIVATE gaml2kov_parts pugixml::pugixml)
target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_${name} PRIVATE GAML2KOV_MODULE="$<TARGET_FILE:gaml2kov>"
                                                 GAMLREADER_MODULE="$<TARGET_FILE:gamlreader>"
                                                 GAMLWRITER_MODULE="$<TARGET_FILE:gamlwriter>"
                                                 EXAMPLES_FOLDER="${PROJECT_SOURCE_DIR}/examples")
