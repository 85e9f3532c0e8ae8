/*
 * Holds a plain-text editor to its character limit and reads its text back by visual line. Typed
 * keys are checked before the editor handles them, while inserted text is cut to fit. Both paths
 * take the remaining room from the same calculation.
 */
#include "NoteField.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

NoteField::NoteField(int maxLength, QWidget* parent) : QPlainTextEdit(parent), maxLength_(maxLength) {}

// The document counts its closing paragraph separator too, so an empty field gives 1 - 1 = 0.
int NoteField::Length() const { return document()->characterCount() - 1; }

int NoteField::RoomForInsertion() const
{
    const QTextCursor cursor = textCursor();
    // The selection counts as room because new text replaces it: limit 100, 100 held, 5 selected
    // leaves 5.
    return maxLength_ - (Length() - (cursor.selectionEnd() - cursor.selectionStart()));
}

std::vector<std::string> NoteField::Lines() const
{
    std::vector<std::string> lines;
    const auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Blocks are laid out lazily; one not yet laid out could report no lines and so lose its
        // wraps.
        if (layout)
            layout->ensureBlockLayout(block);
        const QString text = block.text();
        const QTextLayout* blockLayout = block.layout();
        if (!blockLayout || blockLayout->lineCount() == 0) {
            lines.push_back(text.toStdString());
            continue;
        }
        for (int i = 0; i < blockLayout->lineCount(); ++i) {
            const QTextLine line = blockLayout->lineAt(i);
            lines.push_back(text.mid(line.textStart(), line.textLength()).toStdString());
        }
    }
    // Drops one empty line at most: "a" followed by two Enters gives "a" and "".
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

void NoteField::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool breaksLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool typesCharacter = !event->text().isEmpty() && event->text().at(0).isPrint();
    if (!control && (breaksLine || typesCharacter)
        && RoomForInsertion() < (breaksLine ? 1 : static_cast<int>(event->text().size()))) {
        event->accept();  // the field is full
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteField::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    // Pairs go first, or each would become two breaks and take two characters of the room.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.truncate(std::max(0, RoomForInsertion()));
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}
