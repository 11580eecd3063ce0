#include "analysis/cietables.h"

namespace orbane::analysis {
#include "analysis/cietables_data.inc"
} // namespace orbane::analysis
