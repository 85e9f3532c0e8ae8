#pragma once
// The analysis of one row of the batch table: the checks of "Berechnen" in
// their order, the table's figures, and the messages they show, collected on
// one line.

#include "CsvTable.h"

namespace app {

// The outcome of one row. Messages the checks and the analysis show go into
// its error field; nothing is shown. Numbers in messages of its own have the
// decimal mark of `form`. Safe to call on several threads at once.
// With a method, its figures in place of the single-case figures.
RowOutcome AnalyseRow(const Row& row, const Layout& layout, const OutputForm& form,
                      const RowMethod* method = nullptr);

} // namespace app
