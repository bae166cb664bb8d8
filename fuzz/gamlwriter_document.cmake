# The writer's document code, compiled into the target, and the GAML reader
# that reads back what it writes.
find_package(pugixml REQUIRED)
target_sources(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/components/gamlwriter/document.cpp)
target_link_libraries(fuzz_${name} PRIVATE gamlreader_objects pugixml::pugixml)
