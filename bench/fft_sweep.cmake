# The sweep times the kernels against the bit tests' plain loops, one header
# shared with the tests.
target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
