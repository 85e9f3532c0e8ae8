#pragma once
// The window toolkit's services as the program's logic needs them: message boxes,
// the beep, the application's error box, the save dialog and printing.
//
// Texts are UTF-8. A CR (code 13) in a message text is a line break for the box.
// The logic reaches the services through Ui(); the application installs the Qt
// implementation at start, tests install a RecordingServices, and without either
// a console implementation writes messages to standard error.

#include <optional>
#include <string>

namespace platform {

// The answers of a confirmation box.
enum class Answer { Yes, No };

struct PrintFont {
    std::string family;  // preferred family; the implementation falls back to the system's fixed-pitch font
    int pointSize = 8;
};

class Services {
public:
    virtual ~Services() = default;

    // The system's default warning beep.
    virtual void Beep() = 0;

    // Modal warning box (title "Warning", button "OK").
    virtual void ShowWarning(const std::string& text) = 0;

    // Modal confirmation box (title "Confirm", buttons "Yes" and "No"); true for Yes.
    // The default answer is the one that Return gives.
    virtual bool Confirm(const std::string& text, Answer defaultAnswer) = 0;
    bool Confirm(const std::string& text) { return Confirm(text, Answer::Yes); }

    // The application's error box for an error that escaped a command.
    virtual void ShowError(const std::string& text) = 0;

    // Save-file dialog with a proposed name and a filter such as "*.txt". Returns the
    // chosen full path, or nothing when the user cancels. The dialog itself does not
    // ask about an existing file; the caller does that through Confirm.
    virtual std::optional<std::string> AskSaveFileName(const std::string& proposedName,
                                                       const std::string& filter) = 0;

    // Asks for the printer in the system's print dialog (the default printer
    // chosen, printing into a PDF file offered) and prints the text line by line
    // on it, a new page when one is full, and then a picture (SVG text) below it
    // when one is given, on a new page when it does not fit on the last. When the
    // user cancels the dialog nothing is printed and nothing is reported. Throws
    // platform::Exception when printing fails.
    virtual void PrintText(const std::string& text, const PrintFont& font, const std::string& picture = {}) = 0;
};

// The installed services (the console implementation when none was installed).
Services& Ui();

// Installs services; nullptr goes back to the console implementation. The caller
// keeps ownership and keeps the object alive while installed.
void SetUi(Services* services);

// Installs services for the calling thread only, in front of those of SetUi;
// nullptr removes them. A worker thread that runs the entry checks or the
// analysis uses this to collect its own messages without touching what the
// other threads see. The caller keeps ownership.
void SetThreadUi(Services* services);

// Installs services for the calling thread for the life of the scope and puts
// back what the thread had before.
class ThreadUiScope {
public:
    explicit ThreadUiScope(Services& services);
    ~ThreadUiScope();
    ThreadUiScope(const ThreadUiScope&) = delete;
    ThreadUiScope& operator=(const ThreadUiScope&) = delete;

private:
    Services* previous_;
};

// Console implementation: warnings and errors go to standard error, questions are
// answered No, dialogs are cancelled, and there is no printer.
class ConsoleServices : public Services {
public:
    using Services::Confirm;
    void Beep() override;
    void ShowWarning(const std::string& text) override;
    bool Confirm(const std::string& text, Answer defaultAnswer) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> AskSaveFileName(const std::string& proposedName,
                                               const std::string& filter) override;
    void PrintText(const std::string& text, const PrintFont& font, const std::string& picture = {}) override;
};

// A message text with each CR, CR LF or LF turned into one LF, for display.
std::string MessageLines(const std::string& text);

} // namespace platform
