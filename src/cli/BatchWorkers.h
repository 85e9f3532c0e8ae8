#pragma once
// The analysis threads of the batch pipeline: chunks of rows go in, in the order
// read, and come out analysed, taken in that same order.

#include "CsvTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

// Rows travel between the reading thread and the analysis in chunks.
struct Chunk {
    std::uint64_t sequence = 0;
    std::vector<Row> rows;
    std::uint64_t rowCount = 0;
    std::uint64_t endBytes = 0;  // input bytes up to the end of the chunk's last row
    std::string output;          // the chunk's rows of the result table
    std::uint64_t errors = 0;    // rows with a message in error
    std::uint64_t windows1252 = 0;  // rows read as Windows-1252
    std::uint64_t macRoman = 0;     // rows read as Mac Roman
};

// Analyses the rows of a chunk into its output, and frees them.
void AnalyseChunk(Chunk& chunk, const Layout& layout, const OutputForm& form);

class BatchWorkers {
public:
    virtual ~BatchWorkers() = default;

    // Hands a chunk to the threads.
    virtual void Push(std::unique_ptr<Chunk> chunk) = 0;

    // The chunk with this sequence number once it is analysed; waits for it.
    // Rethrows an error that ended an analysis thread.
    virtual std::unique_ptr<Chunk> TakeFinished(std::uint64_t sequence) = 0;

    // Lets the threads finish and joins them.
    virtual void Stop() = 0;
};

// The number of analysis threads the machine offers (at least 1).
unsigned AvailableWorkers();

// Starts `threads` analysis threads; nullptr where the platform has no threads,
// and the caller analyses on its own thread.
std::unique_ptr<BatchWorkers> StartWorkers(const Layout& layout, const OutputForm& form, unsigned threads);

} // namespace app
