# The converter tests call the server's code in their own process and load
# the built server and reader modules as a host does, and stand-in reader
# modules of their own.
foreach(reader negative_reader older_reader)
  add_library(${reader} MODULE ${CMAKE_CURRENT_LIST_DIR}/${reader}/module.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/stand_in/exports.cpp)
  target_include_directories(${reader} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(${reader} PRIVATE platform)
  set_target_properties(${reader} PROPERTIES PREFIX "")
  target_link_options(${reader} PRIVATE -Wl,--exclude-libs,ALL)
endforeach()
target_compile_definitions(older_reader PRIVATE GAMLREADER_MODULE="$<TARGET_FILE:gamlreader>")

target_link_libraries(test_${name} PRIVATE converter_objects)
add_dependencies(test_${name} gaml2kov gamlreader negative_reader older_reader)
target_compile_definitions(test_${name} PRIVATE GAML2KOV_MODULE="$<TARGET_FILE:gaml2kov>"
                                                GAMLREADER_MODULE="$<TARGET_FILE:gamlreader>"
                                                NEGATIVE_READER_MODULE="$<TARGET_FILE:negative_reader>"
                                                OLDER_READER_MODULE="$<TARGET_FILE:older_reader>")
