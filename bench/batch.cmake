# The batch benchmark runs the built host program, through the same
# emulator as the tests where there is one, on documents it writes with the
# examples' GAML writer, in a store where it registers the built modules.
add_dependencies(bench_${name} gaml2kov_host gaml2kov gamlreader)
target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_${name} PRIVATE GAML2KOV_HOST_RUNNER="${CMAKE_CROSSCOMPILING_EMULATOR}"
                                                 GAML2KOV_HOST="$<TARGET_FILE:gaml2kov_host>"
                                                 GAML2KOV_MODULE="$<TARGET_FILE:gaml2kov>"
                                                 GAMLREADER_MODULE="$<TARGET_FILE:gamlreader>")
