// How much of what a user waits for the extension's own work may take: the targets that the
// verdict above the benchmark table judges (bench/README.md, "What the verdict lines say", gives
// the reasons). Times in seconds.
#pragma once

namespace bench::targets {

// The menu opening: the root's and the eight tools' state queries, as Explorer makes them.
constexpr double kMenuOwnShareOneItem = 1e-3;
constexpr double kMenuOwnShareHundredItems = 5e-3;
constexpr double kMenuOwnShareTenThousandItems = 50e-3;

// Invoke until the started application runs: the own share as a fraction of a bare process start
// of the same application.
constexpr double kInvokeOwnShareOfProcessStart = 0.10;

} // namespace bench::targets
