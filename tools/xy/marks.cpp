// The marks of tools/xy/marks.h that name a heading: a heading that
// counts the rows, and one of X.
#include "tools/xy/marks.h"

#include "tools/xy/pairs.h"
#include "tools/xy/text.h"
#include "tools/xy/units.h"

namespace xytext {

bool counting_heading(const std::string& heading) { return marked(trimmed(heading), Tells::kRowCountHeading); }

bool heads_x(const std::string& heading) { return names_x_quantity(heading) || marked(heading, Tells::kXHeading); }

}  // namespace xytext
