target_link_libraries(fuzz_${name} PRIVATE gaml2kov_parts)
