# The tests of the user's pages read them where the source keeps them.
target_compile_definitions(test_${name} PRIVATE GAML2KOV_SOURCE="${PROJECT_SOURCE_DIR}")
