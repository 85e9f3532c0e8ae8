/*
 * Logs service calls in order and plays back queued replies. Construction puts the object in the
 * process-wide slot that Ui() reads and remembers what Ui() gave before. Each service call goes
 * through Record first, which stores the event and runs onEvent; only then is a reply taken or a
 * print job passed on.
 */
#include "RecordingServices.h"

#include <algorithm>

namespace platform {

RecordingServices::RecordingServices() : previous_(&Ui())
{
    SetUi(this);
}

RecordingServices::~RecordingServices()
{
    // Only restore when still installed, so that nested recorders unwind sanely.
    if (&Ui() == this)
        SetUi(previous_ == this ? nullptr : previous_);
}

void RecordingServices::Record(Kind kind, std::string text, std::string picture)
{
    events.push_back({kind, std::move(text), std::move(picture)});
    // The handler gets a reference into events, valid until the vector next grows or is cleared.
    if (onEvent)
        onEvent(events.back());
}

std::vector<std::string> RecordingServices::Texts(Kind kind) const
{
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.kind == kind)
            out.push_back(e.text);
    return out;
}

int RecordingServices::Count(Kind kind) const
{
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [kind](const Event& e) { return e.kind == kind; }));
}

void RecordingServices::Beep() { Record(Kind::Beep, {}); }

void RecordingServices::ShowWarning(const std::string& text) { Record(Kind::Warning, text); }

bool RecordingServices::Confirm(const std::string& text, Answer defaultAnswer)
{
    // Stored before Record, so onEvent already finds this box's default at the back.
    confirmDefaults.push_back(defaultAnswer);
    Record(Kind::Confirm, text);
    if (confirmAnswers.empty())
        return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

void RecordingServices::ShowError(const std::string& text) { Record(Kind::Error, text); }

std::optional<std::string> RecordingServices::AskSaveFileName(const std::string& proposedName,
                                                              const std::string&)
{
    Record(Kind::SaveDialog, proposedName);
    // Tested after Record, so onEvent can still queue the reply.
    if (saveAnswers.empty())
        return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

void RecordingServices::PrintText(const std::string& text, const PrintFont& font, const std::string& picture)
{
    Record(Kind::Print, text, picture);
    // The event keeps no font; only these callbacks see it.
    if (printerWithPicture)
        printerWithPicture(text, font, picture);
    else if (printer)
        printer(text, font);
}

} // namespace platform
