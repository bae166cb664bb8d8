target_link_libraries(fuzz_${name} PRIVATE kovinfo_parts)
