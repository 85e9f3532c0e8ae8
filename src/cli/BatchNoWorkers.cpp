// The batch pipeline where the platform has no threads: the rows are analysed
// on the reading thread.

#include "BatchWorkers.h"

namespace app {

unsigned AvailableWorkers() { return 1; }

std::unique_ptr<BatchWorkers> StartWorkers(const Layout&, const OutputForm&, unsigned) { return nullptr; }

} // namespace app
