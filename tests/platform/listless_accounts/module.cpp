// Sources of accounts for the store rule's tests that answer look-ups but
// cannot be listed, as a directory service with enumeration off: they have
// no set/get/endgrent nor set/get/endpwent. The module is built twice, as
// the sources "gkhidden" (libnss_gkhidden.so.2), which looks the group
// "lab" (4700, members analyst and colleague) up by id and by name and
// gives the account that asks as "analyst", of primary group 4700, and
// "gknamed" (libnss_gknamed.so.2), which knows the group by name alone.
// The answers never change, so they live in the module rather than in the
// caller's buffer.
#include <grp.h>
#include <nss.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr gid_t kLab = 4700;
char kLabName[] = "lab";
char kNoPassword[] = "x";
char kAnalyst[] = "analyst";
char kColleague[] = "colleague";
char kAnalystHome[] = "/home/analyst";
char kShell[] = "/bin/sh";
char* kLabMembers[] = {kAnalyst, kColleague, nullptr};

nss_status not_found(int* error) {
  *error = ENOENT;
  return NSS_STATUS_NOTFOUND;
}

nss_status lab(group* result) {
  *result = group{kLabName, kNoPassword, kLab, kLabMembers};
  return NSS_STATUS_SUCCESS;
}

nss_status lab_named(const char* name, group* result, int* error) {
  return std::strcmp(name, kLabName) == 0 ? lab(result) : not_found(error);
}

}  // namespace

extern "C" {

nss_status _nss_gkhidden_getgrgid_r(gid_t id, group* result, char*, size_t, int* error) {
  return id == kLab ? lab(result) : not_found(error);
}

nss_status _nss_gkhidden_getgrnam_r(const char* name, group* result, char*, size_t, int* error) {
  return lab_named(name, result, error);
}

nss_status _nss_gkhidden_getpwuid_r(uid_t id, passwd* result, char*, size_t, int* error) {
  if (id != geteuid()) return not_found(error);
  *result = passwd{kAnalyst, kNoPassword, id, kLab, kAnalyst, kAnalystHome, kShell};
  return NSS_STATUS_SUCCESS;
}

nss_status _nss_gknamed_getgrnam_r(const char* name, group* result, char*, size_t, int* error) {
  return lab_named(name, result, error);
}

}  // extern "C"
