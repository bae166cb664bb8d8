# The X-Y pairs benchmark calls the host's own reader of X-Y pairs text.
target_link_libraries(bench_${name} PRIVATE gaml2kov_parts)
target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
