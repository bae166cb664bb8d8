# The command line's own reader of X-Y pairs is one of the host's parts.
target_link_libraries(fuzz_${name} PRIVATE gaml2kov_parts)
