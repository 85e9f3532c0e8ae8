#pragma once
// Services for tests: every call is recorded in order, and questions, dialogs and
// print jobs are answered from what the test queued beforehand.

#include "Services.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class RecordingServices : public Services {
public:
    enum class Kind { Beep, Warning, Confirm, Error, SaveDialog, Print };

    struct Event {
        Kind kind;
        std::string text;  // message, proposed file name, or printed text
        std::string picture = {};  // the picture printed after the text
        bool operator==(const Event&) const = default;
    };

    // Installs itself on construction and uninstalls on destruction.
    RecordingServices();
    ~RecordingServices() override;

    // Answers for the next Confirm calls (true = Yes). With none queued, Confirm
    // answers No.
    std::deque<bool> confirmAnswers;
    // Answers for the next save dialogs; an empty optional cancels. With none
    // queued, the dialog is cancelled.
    std::deque<std::optional<std::string>> saveAnswers;
    // Called by PrintText when set (for example to print to a PDF file); without
    // it the text is only recorded. printerWithPicture, when set, is called
    // instead and is handed the picture as well.
    std::function<void(const std::string&, const PrintFont&)> printer;
    std::function<void(const std::string&, const PrintFont&, const std::string&)> printerWithPicture;

    std::vector<Event> events;
    // The default answer of each confirmation box, in order.
    std::vector<Answer> confirmDefaults;
    // Called after every recorded event, for tests that inspect the state of the
    // program while a box is open.
    std::function<void(const Event&)> onEvent;

    std::vector<std::string> Texts(Kind kind) const;
    int Count(Kind kind) const;
    void Clear()
    {
        events.clear();
        confirmDefaults.clear();
    }

    using Services::Confirm;
    void Beep() override;
    void ShowWarning(const std::string& text) override;
    bool Confirm(const std::string& text, Answer defaultAnswer) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> AskSaveFileName(const std::string& proposedName,
                                               const std::string& filter) override;
    void PrintText(const std::string& text, const PrintFont& font, const std::string& picture = {}) override;

private:
    void Record(Kind kind, std::string text, std::string picture = {});
    Services* previous_;
};

} // namespace platform
