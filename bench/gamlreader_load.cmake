find_package(pugixml REQUIRED)
find_package(EXPAT REQUIRED)
target_link_libraries(bench_${name} PRIVATE gamlreader_objects pugixml::pugixml EXPAT::EXPAT)
