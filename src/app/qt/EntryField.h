#pragma once
// A single-line entry field of the worksheet.
//
// Text that enters the field other than by a typed character (the context menu's
// paste, a paste shortcut, the middle button's paste of the primary selection, a
// drop, an input method's commit) is held to the rules of typing: each of its
// characters must pass the window's character check, or none of it is taken and
// the field keeps what it had; text that passes and makes the field too long goes
// through the window's length rule at once. Typed characters are filtered by the
// window before they reach the field, and the length rule follows the key's
// release there.
//
// Focus by Tab or Shift+Tab selects the whole text (the toolkit's own rule); the
// window selects it where it moves the focus itself, and a click places the caret.

#include <QLineEdit>

#include <functional>

class EntryField : public QLineEdit {
    Q_OBJECT
public:
    explicit EntryField(QWidget* parent = nullptr);

    // Decides on one character of text that enters other than by a typed key;
    // false refuses it (after the refusal has been signalled to the user). Without
    // a check every character passes.
    std::function<bool(char32_t)> admitsCharacter;
    // The length rule, run after text entered other than by a typed key.
    std::function<void()> limitLength;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    struct State {
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    State Snapshot() const;
    void Restore(const State& state);
    // Judges the change from `before` to the present text. Returns false when it
    // was refused and the field holds `before` again.
    bool Admit(const State& before, bool applyLengthRule);
};
