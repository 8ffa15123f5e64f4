// The lines that open the benchmark table's output: for what a user waits for (the menu over 1,
// 100 and 10000 items, Invoke until the application runs), the time measured, the extension's
// own share of it, and whether its target (user_targets.h) was met. Text only, so that it is
// tested in every build.
#pragma once

#include "table_rows.h"

#include <string>
#include <vector>

namespace bench {

std::vector<std::string> UserVerdictLines(const std::vector<TableRow>& rows);

} // namespace bench
