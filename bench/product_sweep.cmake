# The product sweep times the kernels beside the plain loop that the bit
# tests keep, from the tests' own header.
target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
