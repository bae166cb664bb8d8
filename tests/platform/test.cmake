# The store rule's tests ask the account databases through sources that
# answer look-ups but cannot be listed: one module, built as the two
# services an nsswitch.conf may name. A test loads each by its path before
# the lookup, so that the C library finds it loaded by its soname.
foreach(service gkhidden gknamed)
  add_library(nss_${service} SHARED ${CMAKE_CURRENT_LIST_DIR}/listless_accounts/module.cpp)
  set_target_properties(nss_${service} PROPERTIES OUTPUT_NAME nss_${service} SUFFIX ".so.2" NO_SONAME ON)
  target_link_options(nss_${service} PRIVATE -Wl,-soname,libnss_${service}.so.2)
  add_dependencies(test_${name} nss_${service})
endforeach()
target_compile_definitions(test_${name} PRIVATE ACCOUNTS_HIDDEN_MODULE="$<TARGET_FILE:nss_gkhidden>"
                                                ACCOUNTS_NAMED_MODULE="$<TARGET_FILE:nss_gknamed>")
