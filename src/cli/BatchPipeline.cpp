// The batch pipeline: the calling thread reads chunks of rows and writes the
// finished chunks in input order; the analysis runs on the worker threads, or,
// with one worker, on the calling thread itself.

#include "Batch.h"

#include "BatchWorkers.h"
#include "CsvTable.h"
#include "DecimalSeparator.h"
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

void AnalyseChunk(Chunk& chunk, const Layout& layout, const OutputForm& form)
{
    for (const Row& row : chunk.rows) {
        chunk.errors += layout.kind->appendRow(chunk.output, row, layout, form) ? 1 : 0;
        chunk.windows1252 += row.windows1252 ? 1 : 0;
        chunk.macRoman += row.macRoman ? 1 : 0;
    }
    chunk.rows = {};
}

BatchSummary RunBatch(std::istream& in, std::ostream& out, const BatchOptions& options)
{
    return RunTable(in, out, options, OneScoreTable());
}

BatchSummary RunTable(std::istream& in, std::ostream& out, const BatchOptions& options, const TableKind& kind)
{
    const auto start = std::chrono::steady_clock::now();
    TableReader reader(in, options.controls, kind);
    const Layout& layout = reader.TableLayout();
    const OutputForm form = OutputFormFor(layout, options);
    // The worksheet's messages show numbers with the decimal separator of the
    // user interface; in the table it is the decimal mark of the result table.
    // Set while no analysis thread runs, and put back at the end.
    const platform::DecimalSeparatorScope separator(std::string(1, form.decimalMark));

    auto put = [&](const std::string& text) {
        if (!out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
            throw BatchError("Die Ergebnistabelle kann nicht geschrieben werden.");
    };
    put(ResultHeader(layout, form));

    const unsigned threads = options.threads != 0 ? options.threads : AvailableWorkers();
    const std::unique_ptr<BatchWorkers> workers = threads > 1 ? StartWorkers(layout, form, threads) : nullptr;
    const std::uint64_t maxInFlight = workers ? std::uint64_t{kChunksPerThread} * threads : 1;

    BatchSummary summary;
    auto write = [&](const Chunk& chunk) {
        put(chunk.output);
        summary.rows += chunk.rowCount;
        summary.rowsWithError += chunk.errors;
        summary.rowsInWindows1252 += chunk.windows1252;
        summary.rowsInMacRoman += chunk.macRoman;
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
        // A chunk ends early where the input pauses: its rows are finished
        // and written before the reader waits for more.
        bool pause = false;
        while (chunk->rows.size() < kRowsPerChunk) {
            if (!reader.Next(row)) {
                ended = true;
                break;
            }
            chunk->rows.push_back(std::move(row));
            if (reader.WouldWait()) {
                pause = true;
                break;
            }
        }
        if (chunk->rows.empty())
            break;
        chunk->rowCount = chunk->rows.size();
        chunk->endBytes = reader.Consumed();
        if (!workers) {
            AnalyseChunk(*chunk, layout, form);
            write(*chunk);
            continue;
        }
        while (nextRead - nextWrite >= maxInFlight)
            write(*workers->TakeFinished(nextWrite++));
        workers->Push(std::move(chunk));
        ++nextRead;
        if (pause)
            while (nextWrite < nextRead)
                write(*workers->TakeFinished(nextWrite++));
    }
    while (nextWrite < nextRead)
        write(*workers->TakeFinished(nextWrite++));
    if (workers)
        workers->Stop();
    if (options.progress) {
        BatchProgress p;
        p.rowsDone = summary.rows;
        p.bytesDone = reader.Consumed();
        p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        p.finished = true;
        options.progress(p);
    }
    if (!reader.Failure().empty())
        throw BatchError(reader.Failure() + (summary.rows == 1 ? std::string(" Die Zeile davor ist ausgewertet.")
                                                               : " Die " + std::to_string(summary.rows) +
                                                                     " Zeilen davor sind ausgewertet."));
    return summary;
}

} // namespace app
