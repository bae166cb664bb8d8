// Every fuzz target runs on a store of its own: its scratch folder is made
// and set as $GAML2KOV_HOME before any other start-up code of the target or
// the library runs, so that nothing a target does reads or changes the
// user's store (~/.gaml2kov), nor depends on what `gaml2kov register` left
// there.
#include "fuzz/scratch_folder.h"

namespace {

[[gnu::constructor(101)]] void use_a_store_of_its_own() { fuzz::scratch_folder(); }

}  // namespace
