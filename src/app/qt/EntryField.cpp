#include "EntryField.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <memory>

EntryField::EntryField(QWidget* parent) : QLineEdit(parent) {}

EntryField::State EntryField::Snapshot() const
{
    return {text(), cursorPosition(), selectionStart(), static_cast<int>(selectedText().size())};
}

void EntryField::Restore(const State& state)
{
    setText(state.text);
    if (state.selectionStart >= 0 && state.selectionLength > 0)
        setSelection(state.selectionStart, state.selectionLength);
    else
        setCursorPosition(state.cursor);
}

bool EntryField::Admit(const State& before, bool applyLengthRule)
{
    const QString now = text();
    if (now == before.text)
        return true;
    // What came in: the present text without the part it shares with the earlier
    // text at its start and at its end.
    const qsizetype shorter = std::min(now.size(), before.text.size());
    qsizetype head = 0;
    while (head < shorter && now[head] == before.text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && now[now.size() - 1 - tail] == before.text[before.text.size() - 1 - tail])
        ++tail;
    const QString inserted = now.mid(head, now.size() - head - tail);

    if (admitsCharacter && !inserted.isEmpty()) {
        // The field goes back before the refusal is shown, so that it never holds
        // a refused character.
        const State after = Snapshot();
        Restore(before);
        for (const char32_t ch : inserted.toUcs4()) {
            if (!admitsCharacter(ch))
                return false;
        }
        Restore(after);
    }
    if (applyLengthRule && limitLength)
        limitLength();
    return true;
}

void EntryField::keyPressEvent(QKeyEvent* event)
{
    // Typed characters were filtered before they came here. A paste shortcut such
    // as Shift+Insert brings text without a character of its own; the length rule
    // follows on the key's release, as for typing.
    if (!event->text().isEmpty() && event->text().front().isPrint()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const State before = Snapshot();
    QLineEdit::keyPressEvent(event);
    Admit(before, false);
}

void EntryField::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the primary selection on release.
    const State before = Snapshot();
    QLineEdit::mouseReleaseEvent(event);
    Admit(before, true);
}

void EntryField::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu runs here to its end, so that a paste from it is judged at once.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    const State before = Snapshot();
    menu->exec(event->globalPos());
    Admit(before, true);
}

void EntryField::dropEvent(QDropEvent* event)
{
    const State before = Snapshot();
    QLineEdit::dropEvent(event);
    if (!Admit(before, false)) {
        // A refused drop takes nothing away from where the text came from.
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    const QString taken = text();
    if (limitLength)
        limitLength();
    if (text() != taken && event->source() != this && event->dropAction() == Qt::MoveAction) {
        // Moved text that the length rule cut would be lost from both places.
        event->setDropAction(Qt::CopyAction);
    }
}

void EntryField::inputMethodEvent(QInputMethodEvent* event)
{
    const State before = Snapshot();
    QLineEdit::inputMethodEvent(event);
    Admit(before, true);
}
