#pragma once
// The worksheet's note field: a multi-line text of at most a fixed number of
// characters (a line break counts as one), whose lines are read as the field
// shows them, wrapped lines included.

#include <QPlainTextEdit>

#include <string>
#include <vector>

class NoteField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NoteField(int maxLength, QWidget* parent = nullptr);

    int MaxLength() const { return maxLength_; }
    // Characters in the field, line breaks included.
    int Length() const;

    // The lines as the field breaks them: every line ended with Enter and every
    // piece into which a long line wraps. An empty last line (after a final
    // Enter) does not count, so an empty field has no lines.
    std::vector<std::string> Lines() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int RoomForInsertion() const;

    int maxLength_;
};
