/*
 * Loads a control sample from a file or standard input and turns what can go wrong into a message
 * and an exit code. LoadControls picks the stream, lets the core parse and describe the scores,
 * then prints notes on how the input was read. A caller should look at `exitCode` only when the
 * result is empty, since success leaves it as it was.
 */
#include "ControlsOption.h"

#include "Errors.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

namespace cli {

namespace {

void Complain(const std::string& path, const std::string& message)
{
    std::fputs(("tavelkor-report: " + path + ": " + message + "\n").c_str(), stderr);
}

std::string Count(std::uint64_t count, const char* one, const char* many)
{
    // Only 1 takes the singular: "1 leere Zelle", but "3 leere Zellen".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::optional<app::ControlSample> LoadControls(const std::string& path, const std::string& column, int& exitCode)
{
    const std::string shown = path == "-" ? "Standardeingabe" : path;
    // Declared outside the branch because `in` may point to it until the reading is over.
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        std::error_code ec;
        // Checked first because some platforms open a directory like a file and fail only on
        // reading. With `ec` the call does not throw; a missing path counts as no directory and is
        // reported by the open below.
        if (std::filesystem::is_directory(path, ec)) {
            Complain(shown, "ist ein Verzeichnis");
            exitCode = 2;
            return std::nullopt;
        }
        file.open(path, std::ios::binary);
        if (!file) {
            Complain(shown, platform::SystemReason(errno));
            exitCode = 2;
            return std::nullopt;
        }
        in = &file;
    }
    try {
        // Throws before any note is printed, so a refused sample gives just its refusal.
        app::ControlSample sample = app::ReadControlSample(*in, column);
        const app::ControlScores& scores = sample.scores;
        if (scores.emptyCells > 0)
            Complain(shown, "Hinweis: " + Count(scores.emptyCells, "leere Zelle", "leere Zellen") +
                                " übersprungen; " + Count(scores.scores.size(), "Kontrollwert", "Kontrollwerte") +
                                " gelesen.");
        if (scores.rowsInWindows1252 > 0)
            Complain(shown, "Hinweis: " + Count(scores.rowsInWindows1252, "Zeile war", "Zeilen waren") +
                                " kein UTF-8 und " + (scores.rowsInWindows1252 == 1 ? "wurde" : "wurden") +
                                " als Windows-1252 gelesen.");
        if (scores.rowsInMacRoman > 0)
            Complain(shown, "Hinweis: " + Count(scores.rowsInMacRoman, "Zeile war", "Zeilen waren") +
                                " kein UTF-8 und " + (scores.rowsInMacRoman == 1 ? "wurde" : "wurden") +
                                " als Mac Roman gelesen.");
        return sample;
    } catch (const app::TableError& e) {
        Complain(shown, std::string("Kontrollwerte: ") + e.what());
        exitCode = 2;
    } catch (const app::ControlScoresRefused& e) {
        Complain(shown, std::string("Kontrollwerte: ") + e.what());
        exitCode = 1;
    }
    return std::nullopt;
}

} // namespace cli
