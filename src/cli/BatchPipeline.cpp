// The batch pipeline: the calling thread reads chunks of rows and writes the
// finished chunks in input order; the analysis runs on the worker threads, or,
// with one worker, on the calling thread itself.

#include "Batch.h"

#include "BatchWorkers.h"
#include "CsvTable.h"
#include "RowAnalysis.h"

#include <chrono>
#include <memory>
#include <ostream>

namespace app {

namespace {

// At most kChunksPerThread chunks per analysis thread are read and not yet
// written.
constexpr std::size_t kRowsPerChunk = 64;
constexpr std::size_t kChunksPerThread = 4;

} // namespace

void AnalyseChunk(Chunk& chunk, const Layout& layout)
{
    for (const Row& row : chunk.rows) {
        const RowOutcome outcome = AnalyseRow(row, layout);
        AppendResultRow(chunk.output, layout, outcome);
        chunk.errors += outcome.message.empty() ? 0 : 1;
    }
    chunk.rows = {};
}

BatchSummary RunBatch(std::istream& in, std::ostream& out, const BatchOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    TableReader reader(in);
    const Layout& layout = reader.TableLayout();

    const std::string header = ResultHeader(layout);
    if (!out.write(header.data(), static_cast<std::streamsize>(header.size())))
        throw BatchError("Die Ergebnistabelle kann nicht geschrieben werden.");

    const unsigned threads = options.threads != 0 ? options.threads : AvailableWorkers();
    const std::unique_ptr<BatchWorkers> workers = threads > 1 ? StartWorkers(layout, threads) : nullptr;
    const std::uint64_t maxInFlight = workers ? std::uint64_t{kChunksPerThread} * threads : 1;

    BatchSummary summary;
    auto write = [&](const Chunk& chunk) {
        if (!out.write(chunk.output.data(), static_cast<std::streamsize>(chunk.output.size())))
            throw BatchError("Die Ergebnistabelle kann nicht geschrieben werden.");
        summary.rows += chunk.rowCount;
        summary.rowsWithError += chunk.errors;
        if (options.progress) {
            BatchProgress p;
            p.rowsDone = summary.rows;
            p.bytesDone = chunk.endBytes;
            p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            options.progress(p);
        }
    };

    std::uint64_t nextRead = 0;
    std::uint64_t nextWrite = 0;
    bool ended = false;
    while (!ended) {
        auto chunk = std::make_unique<Chunk>();
        chunk->sequence = nextRead;
        chunk->rows.reserve(kRowsPerChunk);
        Row row;
        while (chunk->rows.size() < kRowsPerChunk) {
            if (!reader.Next(row)) {
                ended = true;
                break;
            }
            chunk->rows.push_back(std::move(row));
        }
        if (chunk->rows.empty())
            break;
        chunk->rowCount = chunk->rows.size();
        chunk->endBytes = reader.Consumed();
        if (!workers) {
            AnalyseChunk(*chunk, layout);
            write(*chunk);
            continue;
        }
        while (nextRead - nextWrite >= maxInFlight)
            write(*workers->TakeFinished(nextWrite++));
        workers->Push(std::move(chunk));
        ++nextRead;
    }
    while (nextWrite < nextRead)
        write(*workers->TakeFinished(nextWrite++));
    if (workers)
        workers->Stop();
    if (!out.flush())
        throw BatchError("Die Ergebnistabelle kann nicht geschrieben werden.");
    if (options.progress) {
        BatchProgress p;
        p.rowsDone = summary.rows;
        p.bytesDone = reader.Consumed();
        p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        p.finished = true;
        options.progress(p);
    }
    return summary;
}

} // namespace app
