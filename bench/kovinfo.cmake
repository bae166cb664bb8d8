# The kovinfo benchmark calls kovinfo's pieces on files that the built
# server converts from documents it writes with the examples' GAML writer.
add_dependencies(bench_${name} gaml2kov gamlreader)
target_link_libraries(bench_${name} PRIVATE kovinfo_parts)
target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_${name} PRIVATE GAML2KOV_MODULE="$<TARGET_FILE:gaml2kov>"
                                                 GAMLREADER_MODULE="$<TARGET_FILE:gamlreader>")
