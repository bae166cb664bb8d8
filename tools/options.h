// What the command line gives `convert` besides the command and its
// operands, taken out of the arguments and checked before anything is
// read: a single conversion and a batch take it as one value.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace host {

struct Options {
  // The program as the user named it, in the commands it suggests.
  std::string invoked_as = "gaml2kov";
  // The member that `convert --member N` takes alone, counted from 1; 0
  // for none.
  size_t member = 0;
  // The ending of the format `convert --to FORMAT` names; null for none.
  const char* ending = nullptr;
  // The files `--jobs N` converts at a time; 0 where it is not given.
  unsigned jobs = 0;
};

// Takes convert's options out of the arguments, each given once, as
// `--NAME VALUE` or `--NAME=VALUE`, into `options`; why one cannot be
// taken, or empty.
std::string take_options(std::vector<char*>* arguments, Options* options);

}  // namespace host
