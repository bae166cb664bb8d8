# The larger public JCAMP-DX files are read from the shared folder beside
# the repository; the tests that need them are skipped, naming that folder,
# while it does not hold them.
get_filename_component(jcamp_shared ${PROJECT_SOURCE_DIR}/../shared/jcamp ABSOLUTE)
target_compile_definitions(test_${name} PRIVATE GAML2KOV_JCAMP_SHARED="${jcamp_shared}")
