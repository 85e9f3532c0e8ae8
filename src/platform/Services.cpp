/*
 * Chooses the object that a service call reaches: the calling thread's own, else the process-wide
 * one, else a console fallback. Both pointers are borrowed, so an installed object must be removed
 * before it is destroyed.
 */
#include "Services.h"

#include "Errors.h"

#include <atomic>
#include <iostream>

namespace platform {

namespace {
ConsoleServices& Console()
{
    // Built on the first call, once even if several threads arrive together.
    static ConsoleServices console;
    return console;
}
std::atomic<Services*> installed{nullptr};
thread_local Services* installedForThread = nullptr;
} // namespace

Services& Ui()
{
    if (installedForThread)
        return *installedForThread;
    // Acquire pairs with the release in SetUi, so a thread that sees the pointer also sees the
    // object fully built.
    Services* const services = installed.load(std::memory_order_acquire);
    return services ? *services : Console();
}

void SetUi(Services* services) { installed.store(services, std::memory_order_release); }

void SetThreadUi(Services* services) { installedForThread = services; }

// Nested scopes must end in reverse order on the thread that began them, as each restores the
// pointer it found.
ThreadUiScope::ThreadUiScope(Services& services) : previous_(installedForThread)
{
    installedForThread = &services;
}

ThreadUiScope::~ThreadUiScope() { installedForThread = previous_; }

std::string MessageLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Skips the LF of a CR LF pair, so CR LF gives one break but LF CR gives two.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void ConsoleServices::Beep() {}

void ConsoleServices::ShowWarning(const std::string& text) { std::cerr << MessageLines(text) << '\n'; }

bool ConsoleServices::Confirm(const std::string& text, Answer)
{
    std::cerr << MessageLines(text) << '\n';
    return false;
}

void ConsoleServices::ShowError(const std::string& text) { std::cerr << MessageLines(text) << '\n'; }

std::optional<std::string> ConsoleServices::AskSaveFileName(const std::string&, const std::string&)
{
    return std::nullopt;
}

void ConsoleServices::PrintText(const std::string&, const PrintFont&, const std::string&)
{
    throw Exception("Kein Drucker verfügbar.");
}

} // namespace platform
