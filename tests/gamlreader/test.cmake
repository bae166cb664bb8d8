# The reader tests load the built module as CoCreateInstance would.
add_dependencies(test_${name} gamlreader)
target_compile_definitions(test_${name} PRIVATE GAMLREADER_MODULE="$<TARGET_FILE:gamlreader>")
# The base64 test calls the reader's decoder directly.
target_link_libraries(test_${name} PRIVATE gamlreader_objects)
# The module reports why a load failed in the call report the host shares.
target_link_options(test_${name} PRIVATE -Wl,--export-dynamic-symbol=gaml2kov_call_report_slot)
