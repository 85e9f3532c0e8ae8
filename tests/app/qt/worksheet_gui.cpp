// The worksheet driven through its widgets: start with and without a data file,
// typing through key events, the refusals of "Berechnen", full runs into the
// results window, the note field, "Daten löschen", quitting, an error that
// escapes a command, what assistive technology is told about the windows, and
// the program's icon. Offscreen; the typing rules for text that comes in other
// than by a key run once more on an X server, with the middle button's paste.

#include "Application.h"
#include "ComputeCommand.h"
#include "DecimalSeparator.h"
#include "DesktopIdentity.h"
#include "Errors.h"
#include "Metrics_Papers_German.h"
#include "NoteField.h"
#include "Picture.h"
#include "QtFileBytes.h"
#include "QtLegible.h"
#include "RecordingServices.h"
#include "Report.h"
#include "TemplateForm.h"
#include "TemplateResults.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

using platform::RecordingServices;
using Kind = RecordingServices::Kind;

namespace {

// The recorder logs a message with its carriage returns, and tests compare the whole string, so a
// changed line break fails them as much as a changed word.
const std::string kNumericOnly = "EINGABE FEHLER\r\rBitte geben Sie nur numerische Daten ein.";
const std::string kTooLong = "Maximum length of input is 6 characters.";
// Both the worksheet's window title and the first line of a report. The results window shows the
// same text behind "Results viewer: ".
const std::string kTitle =
    "TAVELKOR_DEUTSCHE.EXE: Punktabschätzung und Konfidezintervall über die Abweichung der Testergebnisse";
// The line between two reports: 70 hyphen-minus signs.
const std::string kDivider(70, '-');
// In row order, with the closing colon. The colon belongs to the visible label: the accessible
// name is expected without it, so the screen reader test chops the last character.
const char* const kCaptions[] = {
    "Durchschnitt der Kontrollgruppe oder normativen Gruppe:",
    "Standardabweichung der Kontrollgruppe oder normativen Gruppe:",
    "Stichprobenumfang der normativen Gruppe:",
    "Testergebnis der Person:",
};

using Events = std::vector<RecordingServices::Event>;
// Comparing a full event list with these checks the order, beep before box, and also that nothing
// else was shown or sounded.
const Events kNumericOnlyRefusal{{Kind::Beep, ""}, {Kind::Warning, kNumericOnly}};
// Expected once the release of a key leaves a typed text longer than six characters, and when
// "Berechnen" finds such a text.
const Events kTooLongRefusal{{Kind::Beep, ""}, {Kind::Warning, kTooLong}};

// Keys go where the focus is, as they do for a person at the keyboard.
void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
// The focus is looked up anew on every call, so after a Tab the next key goes to the control that
// Tab reached. There has to be a focus widget, which needs an active window: call Activate first.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each test or data
// row; a slot ending in _data supplies the rows for its namesake. The helpers under the plain
// private label are not run as tests. Tests share nothing but the process-wide state, such as the
// clipboard and the icon theme.
class WorksheetTest : public QObject {
    Q_OBJECT

private slots:
    // Makes no window, because many tests first put something at dataPath that the worksheet must
    // find when it is created. The path is only a name here; no file exists until a test or the
    // program writes one.
    void init()
    {
        recorder = std::make_unique<RecordingServices>();
        dirHolder = std::make_unique<QTemporaryDir>();
        QVERIFY(dirHolder->isValid());
        dataPath = dirHolder->filePath(QStringLiteral("tavelkor.txt"));
    }
    // Runs after a failed test too. The windows go while the recorder and the directory they
    // worked with still exist. A test may have ended before Start, in which case the window
    // pointers are empty and reset does nothing.
    void cleanup()
    {
        results.reset();
        worksheet.reset();
        recorder.reset();
        dirHolder.reset();
    }

    // The state with no data file: texts, sizes, fonts, focus and window buttons. Nothing may be
    // reported, since a missing file is the normal first start.
    void startWithoutDataFile()
    {
        Start();
        QCOMPARE(worksheet->windowTitle(), QString::fromStdString(kTitle));
        QCOMPARE(worksheet->size(), QSize(792, 573));
        // Equal minimum and maximum sizes mean that the user cannot resize the window; the missing
        // maximize button goes with that.
        QCOMPARE(worksheet->minimumSize(), worksheet->maximumSize());
        QVERIFY(worksheet->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(worksheet->windowFlags() & Qt::WindowMaximizeButtonHint));
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(worksheet->Labels[k]->text().toStdString(), std::string(kCaptions[k]));
            QVERIFY(worksheet->txtInputs[k]->isVisible());
            QVERIFY(worksheet->txtInputs[k]->text().isEmpty());
        }
        QCOMPARE(worksheet->lblComments->text(), QStringLiteral("Benutzer Notizen:"));
        QCOMPARE(worksheet->cmdCompute->text(), QStringLiteral("Berechnen"));
        QCOMPARE(worksheet->btnclearData->text(), QStringLiteral("Daten löschen"));
        QCOMPARE(worksheet->ExitBtn->text(), QStringLiteral("Ende"));
        const QString description = worksheet->DescripFld->toPlainText();
        // The adjacent literals join into one string, so the loop runs once, over the whole
        // description. Another text to look for would need a comma before it.
        for (const char* sentence :
             {"Das Programm berechnet ob sich das Testergebnis einer Person signifikant von einer "
              "Kontrollgruppe oder normativen Gruppe unterscheidet und erstellt eine Punktabschätzung "
              "über die Abweichung der Testergebnisse. Das heißt, das Programm schätzt ab welcher "
              "Prozentsatz der Bevölkerung ein niedrigeres Testergebnis erhalten würde. Es errechnet "
              "dann ein 95%-Konfidenzintervall von diesem Prozentsatz. Die Daten der normativen Gruppe "
              "werden dann gespeichert und wieder in das Programm eingeladen wenn zusätzliche Personen "
              "berechnet werden sollen. Falls Sie neue normative Daten eingeben möchten klicken Sie "
              "bitte auf \"Daten löschen\"."})
            QVERIFY2(description.contains(QString::fromUtf8(sentence)), sentence);
        // The description is one paragraph, and the line ends on screen come from the widget's
        // wrapping alone.
        QVERIFY(!description.contains(QLatin1Char('\n')));
        QCOMPARE(worksheet->DescripFld->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The height of the note at rest; it grows to 70 only with the focus and more than one
        // line, see noteHeightAndLength.
        QCOMPARE(worksheet->memoComments->height(), 25);
        // Every caption fits its control in the fonts of this machine, and the
        // note keeps its columns.
        std::vector<std::pair<QWidget*, QString>> captions{
            {worksheet->lblComments, worksheet->lblComments->text()},
            {worksheet->cmdCompute, worksheet->cmdCompute->text()},
            {worksheet->btnclearData, worksheet->btnclearData->text()},
            {worksheet->ExitBtn, worksheet->ExitBtn->text()}};
        // The sample "-999.99" has seven characters, one more than may be typed, because a seventh
        // character is visible until its key is released and loaded values can be that long.
        for (int k = 0; k < 4; ++k) {
            captions.emplace_back(worksheet->Labels[k], worksheet->Labels[k]->text());
            captions.emplace_back(worksheet->txtInputs[k], QStringLiteral("-999.99"));
        }
        for (const auto& [widget, caption] : captions)
            QVERIFY2(testsupport::CutOff(widget, caption).isEmpty(), qPrintable(testsupport::CutOff(widget, caption)));
        // One text line must fit into the 25 pixel field, or the note would be clipped while it is
        // at rest.
        QVERIFY(QFontMetrics(worksheet->memoComments->font()).height() <= worksheet->memoComments->viewport()->height());
        QVERIFY2(testsupport::KeepsColumns(worksheet->memoComments->font()),
                 qPrintable(QFontInfo(worksheet->memoComments->font()).family()));
        // Asks the window for its own focus child, which is known even when the window is not the
        // active one. QApplication::focusWidget would need Activate first.
        QCOMPARE(worksheet->focusWidget(), worksheet->txtInputs[0]);
        QVERIFY(!results->isVisible());
        QVERIFY(recorder->events.empty());

        // A description of at most 550 characters needs no scroll bar.
        worksheet->DescripFld->setPlainText(QString(550, QLatin1Char('x')));
        // Exactly 550 characters is the upper edge of the range without a bar. The policy had been
        // on for the built-in text, so this also shows that it follows a change of the text.
        QCOMPARE(worksheet->DescripFld->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // Starts in the first field, so the list begins with the second and ends by wrapping round to
    // the first. The description is left out of the cycle, and Tab leaves the note instead of
    // typing a tab into it.
    void tabOrder()
    {
        Start();
        worksheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(worksheet.get()));
        const std::vector<QWidget*> order{worksheet->txtInputs[1], worksheet->txtInputs[2],
                                          worksheet->txtInputs[3], worksheet->memoComments,
                                          worksheet->cmdCompute,   worksheet->btnclearData,
                                          worksheet->ExitBtn,      worksheet->txtInputs[0]};
        QCOMPARE(QApplication::focusWidget(), worksheet->txtInputs[0]);
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(recorder->events.empty());
    }

    // Columns: the bytes of the data file, the texts expected in the first three fields, and the
    // error message, empty where none is expected.
    void startWithDataFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("error");
        // The program writes four values, but the score belongs to the previous person: 70 is in
        // the file and the fourth field still starts empty.
        QTest::newRow("written by the program") << QByteArray("100 15 20 70     ")
                                                << QStringList{"100", "15", "20"} << QString();
        // Values are read as numbers and written out again, not copied as text: 015 becomes 15,
        // 15.50 becomes 15.5 and 20.0 becomes 20.
        QTest::newRow("typed forms") << QByteArray("015 15.50 20.0 70     ")
                                     << QStringList{"15", "15.5", "20"} << QString();
        // Any run of blanks, tabs and line ends separates two values, also before the first value
        // of a line.
        QTest::newRow("lines and tabs") << QByteArray("100\r\n\t15  \t 20\r\n")
                                        << QStringList{"100", "15", "20"} << QString();
        // An empty file is not the same as no file: it fills the three fields with 0, whereas
        // without a file they stay empty.
        QTest::newRow("empty file") << QByteArray() << QStringList{"0", "0", "0"} << QString();
        // Reading stops at the bad value. The 100 before it is kept, while the 20 after it is not
        // shown although it is a valid number.
        QTest::newRow("not a number") << QByteArray("100 abc 20 ") << QStringList{"100", "", ""}
                                      << QString::fromUtf8(platform::kInvalidNumericInput);
    }
    // The file must be written before Start, because the worksheet reads it as it starts. After an
    // error in the file the window still opens, with the focus on the score.
    void startWithDataFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, rows);
        QFETCH(QString, error);
        WriteBytes(dataPath, file);
        Start();
        for (int k = 0; k < 3; ++k)
            QCOMPARE(worksheet->txtInputs[k]->text(), rows[k]);
        QVERIFY(worksheet->txtInputs[3]->text().isEmpty());
        QCOMPARE(worksheet->focusWidget(), worksheet->txtInputs[3]);
        // An empty error column stands for an empty list, so the rows without an error also check
        // that none was reported.
        QCOMPARE(recorder->Texts(Kind::Error),
                 error.isEmpty() ? std::vector<std::string>{} : std::vector<std::string>{error.toStdString()});
        QVERIFY(worksheet->isVisible());
    }

    // Characters are checked as the key goes down: a refused one never reaches the field, so the
    // text stays at "-1.5" throughout.
    void refusedKeysBeepAndWarn()
    {
        Start();
        QLineEdit* field = worksheet->txtInputs[1];
        QTest::keyClicks(field, QStringLiteral("-1.5"));
        QCOMPARE(field->text(), QStringLiteral("-1.5"));
        QVERIFY(recorder->events.empty());

        // Gives Ctrl+V something that would be seen in the field. With an empty clipboard a paste
        // that slipped through would go unnoticed.
        QApplication::clipboard()->setText(QStringLiteral("999"));
        // The comma is refused because main sets the point as decimal separator. Clearing the
        // recorder for each key makes the comparison cover that key alone.
        for (const QString& typed : {QStringLiteral(","), QStringLiteral(" "), QStringLiteral("a"), QStringLiteral("+")}) {
            recorder->Clear();
            QTest::keyClicks(field, typed);
            QCOMPARE(field->text(), QStringLiteral("-1.5"));
            const std::vector<RecordingServices::Event> expected{{Kind::Beep, ""}, {Kind::Warning, kNumericOnly}};
            QCOMPARE(recorder->events, expected);
        }
        // Ctrl+V types code 22, also where the platform reports no text with it.
        for (const QString& text : {QStringLiteral("\x16"), QString()}) {
            recorder->Clear();
            // Built by hand so that the event's text can be chosen, code 22 once and empty once;
            // keyClick would decide the text itself.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, text);
            QApplication::sendEvent(field, &press);
            QCOMPARE(field->text(), QStringLiteral("-1.5"));
            QCOMPARE(recorder->Texts(Kind::Warning), std::vector<std::string>{kNumericOnly});
        }
        // Keys without a character pass.
        recorder->Clear();
        // Traced from "-1.5": Backspace leaves "-1.", Home moves to the front, and Delete takes
        // the minus sign, which gives "1.".
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(field->text(), QStringLiteral("1."));
        QVERIFY(recorder->events.empty());
    }

    // The length is checked when a key is released, not when it is pressed: the seventh character
    // goes in, then the release beeps, warns, cuts the text to six characters and selects it.
    void seventhCharacterIsCut()
    {
        Start();
        // Set by the program, so no key rule applies to it. Its seven characters must neither set
        // off a warning while another field is typed in nor be cut by that field's warning.
        worksheet->txtInputs[0]->setText(QStringLiteral("1234567"));  // only its own field counts
        QLineEdit* field = worksheet->txtInputs[1];
        QTest::keyClicks(field, QStringLiteral("123456"));
        QVERIFY(recorder->events.empty());
        QTest::keyClick(field, Qt::Key_7);
        const std::vector<RecordingServices::Event> expected{{Kind::Beep, ""}, {Kind::Warning, kTooLong}};
        QCOMPARE(recorder->events, expected);
        QCOMPARE(field->text(), QStringLiteral("123456"));
        QCOMPARE(field->selectedText(), QStringLiteral("123456"));
        QCOMPARE(worksheet->txtInputs[0]->text(), QStringLiteral("1234567"));
        QTest::keyClick(field, Qt::Key_9);  // replaces the selection
        QCOMPARE(field->text(), QStringLiteral("9"));
    }

    // The row counts from 1, as in the form, and the message is a piece of the expected warning,
    // not the whole of it.
    void refusedCompute_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");
        // The "x" in the second field is wrong as well, but one warning for row 1 is expected:
        // checking goes from the top and stops at the first refusal.
        QTest::newRow("empty row 1 first") << QStringList{"", "x", "", ""} << 1
                                           << "Es wurden keine Daten in diesem Feld eingegeben.";
        // Made of permitted characters only, so the check on single keys would let it through.
        // "Berechnen" has to test whether the text as a whole is a number.
        QTest::newRow("not a number") << QStringList{"100", "1.2.3", "20", "70"} << 2
                                      << "Bitte geben Sie nur numerische Daten ein.";
        QTest::newRow("sd 0") << QStringList{"100", "0", "20", "70"} << 2
                              << "Le deviazioni standard devono avere un valore positivo.";
        // The sample size must be greater than 2, so 2 is the largest whole number refused. The
        // message repeats the caption with the value to three decimals, 2 as 2.000.
        QTest::newRow("n 2") << QStringList{"100", "15", "2", "70"} << 3 << "(  Stichprobenumfang der normativen Gruppe:  2.000  )";
        // Large enough but not whole; a sample size must be both.
        QTest::newRow("n 3.5") << QStringList{"100", "15", "3.5", "70"} << 3 << "3.500";
        // For an empty field the message has the caption but no value between the brackets.
        QTest::newRow("no score") << QStringList{"100", "15", "20", ""} << 4 << "(  Testergebnis der Person:  )";
    }
    // A refused run must leave everything as it was: the saved file, the visible window and the
    // empty results. It only moves the focus to the field at fault.
    void refusedCompute()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, row);
        QFETCH(QString, message);
        // Differs from all the entries below, so a save before the checks are done would show in
        // the bytes.
        WriteBytes(dataPath, "1 2 3 4     ");
        Start();
        // Uses setText to go round the key rules, since some of the entries could not be typed.
        for (int k = 0; k < 4; ++k)
            worksheet->txtInputs[k]->setText(entries[k]);
        recorder->Clear();
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        const std::vector<std::string> warnings = recorder->Texts(Kind::Warning);
        QCOMPARE(warnings.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(warnings[0]).contains(message), warnings[0].c_str());
        QCOMPARE(worksheet->focusWidget(), worksheet->txtInputs[row - 1]);
        QCOMPARE(Bytes(dataPath), std::string("1 2 3 4     "));
        QVERIFY(worksheet->isVisible());
        QVERIFY(!results->isVisible());
        QVERIFY(results->Text().empty());
    }

    // Follows one calculation from the keys to the report, then a second one below it, then one
    // after clearing, with the data file and the picture checked on the way.
    void computeRunsIntoTheResultsWindow()
    {
        Start();
        QTest::keyClicks(worksheet->txtInputs[0], QStringLiteral("100"));
        QTest::keyClicks(worksheet->txtInputs[1], QStringLiteral("15"));
        QTest::keyClicks(worksheet->txtInputs[2], QStringLiteral("20"));
        QTest::keyClicks(worksheet->txtInputs[3], QStringLiteral("70"));
        QTest::keyClicks(worksheet->memoComments, QStringLiteral("Erste Zeile"));
        QTest::keyClick(worksheet->memoComments, Qt::Key_Return);
        QTest::keyClicks(worksheet->memoComments, QStringLiteral("zweite"));
        QVERIFY(recorder->events.empty());

        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        QVERIFY(recorder->events.empty());
        QVERIFY(results->isVisible());
        QVERIFY(!worksheet->isVisible());
        QCOMPARE(results->windowTitle(),
                 QStringLiteral("Results viewer: ") + QString::fromStdString(kTitle));
        // The texts as entered, separated by single blanks, with five blanks after the last.
        QCOMPARE(Bytes(dataPath), std::string("100 15 20 70     "));
        // The wait cursor set for the calculation must be gone again, or it would cover the whole
        // application.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        const std::string report = results->Text();
        // The figures agree with t = (70 - 100) / (15 * sqrt(21 / 20)) = -30 / 15.370 = -1.952.
        // The second p is twice the first before rounding, 0.0658 against 0.0329, and the
        // percentage is the first p times 100.
        for (const char* expected : {"\n Benutzer Notizen: Erste Zeile\n               zweite\n \n EINGABEN:\n",
                                     "\n Durchschnitt der Kontrollgruppe oder normativen Gruppe= 100\n",
                                     "\n Testergebnis der Person= 70\n\n\n ERGEBNIS:\n",
                                     "t = -1.952\n", "p  = 0.033\n", "p  = 0.066\n", "fällt  = 3.29%\n"})
            QVERIFY2(report.find(expected) != std::string::npos, expected);
        // The divider stands between reports, so a single one has none.
        QCOMPARE(report.find(kDivider), std::string::npos);
        // The length is one line break, the title and one more line break: a report opens with an
        // empty line and then the title.
        QCOMPARE(report.substr(0, 1 + kTitle.size() + 1), "\n" + kTitle + "\n");
        // The report's picture came with it.
        const app::SingleCaseInput input{100, 15, 20, 70};
        // Computed afresh from the same four numbers, so the window's picture must belong to
        // exactly this input.
        QCOMPARE(results->Picture(), app::AnalysisPicture(input, app::ComputeAnalysis(input)));
        QVERIFY(results->imgPicture->isVisible());

        // Back to the worksheet: the score keeps its text and has the focus.
        QTest::mouseClick(results->cmdReturn, Qt::LeftButton);
        QVERIFY(worksheet->isVisible());
        QVERIFY(!results->isVisible());
        QCOMPARE(worksheet->txtInputs[3]->text(), QStringLiteral("70"));
        QCOMPARE(worksheet->focusWidget(), worksheet->txtInputs[3]);

        // A second run stands below one dividing line.
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        // Inputs and note are unchanged, so the second report is the same text character for
        // character. The divider follows the first without an extra line break, because a report
        // ends with one.
        QCOMPARE(results->Text(), report + kDivider + "\n" + report);

        // After clearing, the next report starts the text again.
        QTest::mouseClick(results->cmdClearResults, Qt::LeftButton);
        QTest::mouseClick(results->cmdReturn, Qt::LeftButton);
        // 3 is the smallest sample size allowed. The report and the file keep the entry as "3.0",
        // while the calculation and the picture use the number 3.
        worksheet->txtInputs[2]->setText(QStringLiteral("3.0"));
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        const std::string third = results->Text();
        QCOMPARE(third.find(kDivider), std::string::npos);
        const app::SingleCaseInput smallest{100, 15, 3, 70};
        QCOMPARE(results->Picture(), app::AnalysisPicture(smallest, app::ComputeAnalysis(smallest)));
        QVERIFY(third.find("\n Stichprobenumfang der normativen Gruppe= 3.0\n") != std::string::npos);
        QCOMPARE(Bytes(dataPath), std::string("100 15 3.0 70     "));
    }

    // NoteLines returns the lines as they appear in the field, breaks made by wrapping included,
    // because the report takes them over one by one.
    void noteLinesAsTheFieldBreaksThem()
    {
        Start();
        NoteField* note = worksheet->memoComments;
        const auto lines = [&](const QString& text) {
            note->setPlainText(text);
            return worksheet->NoteLines();
        };
        QCOMPARE(lines(QString()), std::vector<std::string>{});
        // A line break ends a line and does not open another: a lone break gives one empty line,
        // and "a" with a break gives one line. Empty lines in the middle are kept.
        QCOMPARE(lines(QStringLiteral("\n")), std::vector<std::string>{""});
        QCOMPARE(lines(QStringLiteral("a\n")), std::vector<std::string>{"a"});
        QCOMPARE(lines(QStringLiteral("a\n\nb")), (std::vector<std::string>{"a", "", "b"}));

        // A long line is broken where the field wraps it, and nothing is lost.
        const QString longLine = QStringLiteral("Wort ").repeated(40).trimmed();
        const std::vector<std::string> wrapped = lines(longLine + QStringLiteral("\nEnde"));
        // At least two pieces of the 199 character line and then "Ende".
        QVERIFY(wrapped.size() >= 3);
        QCOMPARE(wrapped.back(), std::string("Ende"));
        std::string joined;
        const QFontMetrics metrics(note->font());
        // Stops before the last entry, which is "Ende" and not part of the long line. The pieces
        // are joined with nothing between them, so each must still have the blank at which it was
        // broken.
        for (std::size_t i = 0; i + 1 < wrapped.size(); ++i) {
            joined += wrapped[i];
            // Trimmed before measuring, because the blank at a wrapping point may hang over the
            // edge of the field.
            QVERIFY(metrics.horizontalAdvance(QString::fromStdString(wrapped[i]).trimmed())
                    <= note->viewport()->width());
        }
        QCOMPARE(QString::fromStdString(joined), longLine);
    }

    // The note is 70 pixels high when it has the focus and more than one line, otherwise 25. The
    // window has to be active, or the focus events that change the height would not arrive.
    void noteHeightAndLength()
    {
        Start();
        worksheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(worksheet.get()));
        NoteField* note = worksheet->memoComments;
        note->setFocus(Qt::TabFocusReason);
        QCOMPARE(note->height(), 25);
        QTest::keyClicks(note, QStringLiteral("eins"));
        QCOMPARE(note->height(), 25);
        QTest::keyClick(note, Qt::Key_Return);
        // The second line is still empty, yet the break alone is enough to make the field grow.
        QCOMPARE(note->height(), 70);
        worksheet->txtInputs[0]->setFocus(Qt::TabFocusReason);
        // Shrinking when the focus leaves changes the view and not the text, as the next check
        // shows.
        QCOMPARE(note->height(), 25);
        QCOMPARE(note->toPlainText(), QStringLiteral("eins\n"));
        note->setPlainText(QStringLiteral("eins\nzwei"));
        note->setFocus(Qt::MouseFocusReason);
        QCOMPARE(note->height(), 70);

        // At most 250 characters, line breaks included, typed or pasted.
        note->clear();
        // 248 letters and the line break make 249 characters, y is the 250th, and z is dropped
        // without a message.
        QTest::keyClicks(note, QStringLiteral("x").repeated(248));
        QTest::keyClick(note, Qt::Key_Return);
        QTest::keyClicks(note, QStringLiteral("yz"));
        QCOMPARE(note->toPlainText(), QStringLiteral("x").repeated(248) + QStringLiteral("\ny"));
        note->clear();
        QTest::keyClicks(note, QStringLiteral("ab"));
        QTest::keyClick(note, Qt::Key_Home);
        QApplication::clipboard()->setText(QStringLiteral("p").repeated(300));
        // The paste goes in at the front, before "ab". With two characters present there is room
        // for 248 of the 300, so the pasted text is shortened and the old text stays.
        note->paste();
        QCOMPARE(note->toPlainText(), QStringLiteral("p").repeated(248) + QStringLiteral("ab"));
    }

    // Clearing reaches the four fields, the note and the data file, but not the reports in the
    // results window, and it asks no question.
    void clearDataEmptiesTheWorksheetAndDeletesTheFile()
    {
        Start();
        // Gives 5, 6, 7 and 8, which pass the checks: the standard deviation 6 is positive and the
        // sample size 7 is whole and greater than 2. The run is needed to create the file that is
        // then deleted.
        for (int k = 0; k < 4; ++k)
            worksheet->txtInputs[k]->setText(QStringLiteral("%1").arg(k + 5));
        worksheet->memoComments->setPlainText(QStringLiteral("Notiz"));
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        QTest::mouseClick(results->cmdReturn, Qt::LeftButton);
        QVERIFY(QFile::exists(dataPath));
        const std::string report = results->Text();

        QTest::mouseClick(worksheet->btnclearData, Qt::LeftButton);
        for (QLineEdit* field : worksheet->txtInputs)
            QVERIFY(field->text().isEmpty());
        QVERIFY(worksheet->memoComments->toPlainText().isEmpty());
        QVERIFY(!QFile::exists(dataPath));
        QCOMPARE(worksheet->focusWidget(), worksheet->txtInputs[0]);
        QCOMPARE(results->Text(), report);
        QVERIFY(recorder->events.empty());

        // The next start begins empty.
        Start();
        QVERIFY(worksheet->txtInputs[0]->text().isEmpty());
        QCOMPARE(worksheet->focusWidget(), worksheet->txtInputs[0]);
    }

    // "Ende" asks and emits quitRequested only after a yes; closing the window emits it without a
    // question. Nothing here acts on the signal, so the window lives on after the first yes.
    void quitAsksFirstClosingDoesNot()
    {
        Start();
        QSignalSpy quit(worksheet.get(), &TfrmTemplate::quitRequested);
        worksheet->txtInputs[0]->setText(QStringLiteral("5"));
        QTest::mouseClick(worksheet->ExitBtn, Qt::LeftButton);
        // No answer has been prepared yet, and the recorder then answers no, so this click must
        // change nothing.
        QCOMPARE(recorder->Texts(Kind::Confirm), std::vector<std::string>{"Programm beenden?"});
        QCOMPARE(quit.count(), 0);
        QVERIFY(worksheet->isVisible());
        QCOMPARE(worksheet->txtInputs[0]->text(), QStringLiteral("5"));

        recorder->confirmAnswers = {true};
        QTest::mouseClick(worksheet->ExitBtn, Qt::LeftButton);
        QCOMPARE(quit.count(), 1);

        recorder->Clear();
        QVERIFY(worksheet->close());
        // The spy keeps counting across both ways out: one from the confirmed "Ende" and one from
        // closing.
        QCOMPARE(quit.count(), 2);
        QCOMPARE(recorder->Count(Kind::Confirm), 0);
    }

    // The sequence is mouse, keyboard, then a run that works, to show that a failed command leaves
    // no state behind that blocks the next one.
    void errorInACommandIsShownAndTheWindowStaysUsable()
    {
        // The data file's place is taken by a directory, so the save in the
        // button's slot throws; the application object shows the error.
        QVERIFY(QDir().mkpath(dataPath));
        Start();
        for (int k = 0; k < 4; ++k)
            worksheet->txtInputs[k]->setText(QStringList{"100", "15", "20", "70"}[k]);
        // Runs at the moment a message would be on screen, which is when the wait cursor must
        // already be gone. Looking after the click would be too late to tell.
        recorder->onEvent = [](const RecordingServices::Event&) {
            QVERIFY2(QApplication::overrideCursor() == nullptr, "a message box under the wait cursor");
        };
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        // The recorder has not been cleared since Start, so a count of 1 also shows that starting
        // with a directory in the file's place reports nothing.
        QCOMPARE(recorder->Count(Kind::Error), 1);
        QVERIFY(worksheet->isVisible());
        QVERIFY(!results->isVisible());
        // Saving comes before the report: when it fails, no text is added and the windows do not
        // change places.
        QVERIFY(results->Text().empty());

        // By keyboard as well.
        worksheet->cmdCompute->setFocus();
        QTest::keyClick(worksheet->cmdCompute, Qt::Key_Space);
        QCOMPARE(recorder->Count(Kind::Error), 2);
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // With the cause removed the same click goes through, and the error count stays at 2.
        QVERIFY(QDir(dataPath).removeRecursively());
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        QCOMPARE(recorder->Count(Kind::Error), 2);
        QVERIFY(results->isVisible());
        QCOMPARE(Bytes(dataPath), std::string("100 15 20 70     "));
    }


    // The whole round without the mouse. It covers where the focus lands after each change of
    // window, which the tests that click on a named widget would not notice.
    void nextPersonByKeyboardReplacesTheScore()
    {
        // Typed as a person does: Tab between the fields, Return and the keypad's
        // Enter on the focused buttons.
        Start();
        Activate(worksheet.get());
        Type(QStringLiteral("100"));
        Press(Qt::Key_Tab);
        Type(QStringLiteral("15"));
        Press(Qt::Key_Tab);
        Type(QStringLiteral("20"));
        Press(Qt::Key_Tab);
        Type(QStringLiteral("70"));
        // Two steps from the score: the first Tab reaches the note, the second "Berechnen".
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), worksheet->cmdCompute);
        Press(Qt::Key_Return);
        QVERIFY(results->isVisible());
        QVERIFY(!worksheet->isVisible());
        QCOMPARE(Bytes(dataPath), std::string("100 15 20 70     "));

        Activate(results.get());
        QCOMPARE(QApplication::focusWidget(), results->cmdReturn);
        Press(Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!results->isVisible());
        QVERIFY(worksheet->isVisible());

        // Back on the worksheet the last score is selected, so that the next
        // person's score replaces it.
        Activate(worksheet.get());
        QCOMPARE(QApplication::focusWidget(), worksheet->txtInputs[3]);
        QCOMPARE(worksheet->txtInputs[3]->selectedText(), QStringLiteral("70"));
        Type(QStringLiteral("85"));
        QCOMPARE(worksheet->txtInputs[3]->text(), QStringLiteral("85"));
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        Press(Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(results->isVisible());
        QCOMPARE(Bytes(dataPath), std::string("100 15 20 85     "));
        const std::string text = results->Text();
        const std::size_t divider = text.find("\n" + kDivider + "\n");
        QVERIFY(divider != std::string::npos);
        // If the line were missing, find would return npos, which is not less than the divider's
        // position, so this one comparison covers both presence and place.
        QVERIFY(text.find("\n Testergebnis der Person= 70\n") < divider);
        QVERIFY(text.find("\n Testergebnis der Person= 85\n", divider) != std::string::npos);
        QVERIFY(recorder->events.empty());
    }

    // Selecting on focus lets the next typed value replace the old one. A mouse click must not
    // select, or it could not be used to correct a single digit.
    void keyboardAndProgramFocusSelectTheTextMouseDoesNot()
    {
        WriteBytes(dataPath, "100 15 20 70     ");
        Start();
        Activate(worksheet.get());
        QCOMPARE(QApplication::focusWidget(), worksheet->txtInputs[3]);
        // The score field starts empty although the file has a fourth value, so this is typed
        // text, and typing leaves nothing selected.
        Type(QStringLiteral("70"));
        QCOMPARE(worksheet->txtInputs[3]->selectedText(), QString());
        Press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), worksheet->txtInputs[2]);
        QCOMPARE(worksheet->txtInputs[2]->selectedText(), QStringLiteral("20"));
        Press(Qt::Key_Backtab);
        QCOMPARE(worksheet->txtInputs[1]->selectedText(), QStringLiteral("15"));
        Press(Qt::Key_Tab);
        QCOMPARE(worksheet->txtInputs[2]->selectedText(), QStringLiteral("20"));

        // A click places the caret where it lands.
        QTest::mouseClick(worksheet->txtInputs[0], Qt::LeftButton, {}, QPoint(2, 12));
        QCOMPARE(QApplication::focusWidget(), worksheet->txtInputs[0]);
        QCOMPARE(worksheet->txtInputs[0]->selectedText(), QString());
        QCOMPARE(worksheet->txtInputs[0]->cursorPosition(), 0);
        QVERIFY(recorder->events.empty());

        // The move to a refused field selects its text: the corrected value
        // replaces the refused one.
        worksheet->txtInputs[1]->setText(QStringLiteral("0"));
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        QCOMPARE(recorder->Count(Kind::Warning), 1);
        QCOMPARE(QApplication::focusWidget(), worksheet->txtInputs[1]);
        QCOMPARE(worksheet->txtInputs[1]->selectedText(), QStringLiteral("0"));
        // Replaces the selected "0"; without the selection the digit would have been added to it.
        Type(QStringLiteral("5"));
        QCOMPARE(worksheet->txtInputs[1]->text(), QStringLiteral("5"));
    }

    // Five contents for each way in. Every row starts with "5" in the field and the caret behind
    // it, so the results read as 5 followed by what came in.
    void everyWayInKeepsTheTypingRules_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("whileWarned");  // the field's text while the box is open
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("refusal");  // 0 none, 1 numeric data only, 2 too long

        std::vector<const char*> ways = {"context menu", "Shift+Insert", "drop", "input method"};
        // The middle button pastes the primary selection. The offscreen
        // platform has none (its clipboard refuses the selection mode, and a
        // line edit pastes on the middle button only where the clipboard
        // supports it), so those rows run on an X server (worksheet_gui_x11).
        if (QApplication::platformName() != QLatin1String("offscreen"))
            ways.push_back("middle button");
        for (const char* way : ways) {
            // Writes the first column itself and returns the row, so that the lines below add just
            // the remaining five.
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s: %s", way, name) << QString::fromLatin1(way);
            };
            row("digits") << QStringLiteral("70") << QString() << QStringLiteral("570") << false << 0;
            // Refused as a whole: the 7 would be permitted, but text with one wrong character
            // leaves the field at "5" even while the box is open.
            row("a letter") << QStringLiteral("7a") << QStringLiteral("5") << QStringLiteral("5") << false << 1;
            row("a line end") << QStringLiteral("70\n") << QStringLiteral("5") << QStringLiteral("5") << false << 1;
            row("a tab") << QStringLiteral("7\t0") << QStringLiteral("5") << QStringLiteral("5") << false << 1;
            // The characters are all permitted, so 5 and 70.0000 first make the eight characters
            // 570.0000, visible while the box is open. Then the text is cut to the six of 570.00
            // and selected.
            row("too long") << QStringLiteral("70.0000") << QStringLiteral("570.0000")
                            << QStringLiteral("570.00") << true << 2;
        }
    }
    // The ways differ only in how the text reaches the field; the checks after the branches are
    // the same for all of them.
    void everyWayInKeepsTheTypingRules()
    {
        QFETCH(QString, way);
        QFETCH(QString, incoming);
        QFETCH(QString, whileWarned);
        QFETCH(QString, result);
        QFETCH(bool, selected);
        QFETCH(int, refusal);
        Start();
        Activate(worksheet.get());
        QLineEdit* field = worksheet->txtInputs[3];
        field->setFocus(Qt::MouseFocusReason);
        Type(QStringLiteral("5"));
        QString shown;
        // Records the text at the time of the warning, before any cutting. With no warning it
        // stays empty, which is what the digits row expects.
        recorder->onEvent = [&](const RecordingServices::Event& e) {
            if (e.kind == Kind::Warning)
                shown = field->text();
        };
        QApplication::clipboard()->setText(incoming);

        if (way == QLatin1String("middle button")) {
            // Pressed and released right of the text, where the caret goes.
            QVERIFY(QApplication::clipboard()->supportsSelection());
            QApplication::clipboard()->setText(incoming, QClipboard::Selection);
            QTest::mouseClick(field, Qt::MiddleButton, {}, QPoint(field->width() - 4, field->height() / 2));
        } else if (way == QLatin1String("context menu")) {
            // The paste item of the field's own menu, clicked.
            QTimer::singleShot(50, [] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                // Finds the item by its shortcut, which follows a tab in the action's text, so the
                // language of the menu does not matter.
                const QString paste = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
                for (QAction* action : menu->actions()) {
                    if (action->text().endsWith(paste)) {
                        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                        return;
                    }
                }
                // Closed before the failure is reported, so that the open menu does not keep the
                // test waiting.
                menu->close();
                QFAIL("no paste item");
            });
            const QPoint at(field->width() - 4, field->height() / 2);
            QContextMenuEvent open(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
            QApplication::sendEvent(field, &open);
        } else if (way == QLatin1String("Shift+Insert")) {
            Press(Qt::Key_Insert, Qt::ShiftModifier);
        } else if (way == QLatin1String("drop")) {
            QVERIFY(field->acceptDrops());
            QMimeData data;
            data.setText(incoming);
            const QPointF at(field->width() - 4, field->height() / 2);
            // Qt offers a drop only to a widget that accepted the drag on entering, so both events
            // are sent, in that order.
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &drop);
            // A drop with a wrong character is turned down. One that is too long is accepted,
            // since its text does go in before it is cut.
            QCOMPARE(drop.isAccepted(), refusal != 1);
        } else {
            // A committed text arrives without any key event, so checks tied to keys alone would
            // miss it.
            QInputMethodEvent commit;
            commit.setCommitString(incoming);
            QApplication::sendEvent(field, &commit);
        }

        QCOMPARE(field->text(), result);
        QCOMPARE(field->selectedText(), selected ? result : QString());
        QCOMPARE(shown, whileWarned);
        const Events none;
        QCOMPARE(recorder->events, refusal == 0 ? none : refusal == 1 ? kNumericOnlyRefusal : kTooLongRefusal);
        // What the field holds is what "Berechnen" reads.
        for (int k = 0; k < 3; ++k)
            worksheet->txtInputs[k]->setText(QStringList{"100", "15", "20"}[k]);
        // Switched off before the next click, since the function records into a local variable and
        // has done its work.
        recorder->onEvent = nullptr;
        recorder->Clear();
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        // The fourth value is the field's text after the refusal, for example 570.00 in the long
        // row and 5 in the row with the letter.
        QCOMPARE(Bytes(dataPath), "100 15 20 " + result.toStdString() + "     ");
    }

    // Covers the one gap in checking on release: "Berechnen" makes up for it with the same beep,
    // message, cut and selection, and does not calculate in that run.
    void overLongFieldIsCutBeforeBerechnenReadsIt()
    {
        // A seventh character whose key is still down when Tab moves on: its
        // release goes to the next control, and the field is left too long.
        Start();
        Activate(worksheet.get());
        for (int k = 0; k < 4; ++k)
            worksheet->txtInputs[k]->setText(QStringList{"100", "15", "20", "70"}[k]);
        QLineEdit* field = worksheet->txtInputs[0];
        // Focus by mouse and a move to the end without marking keep the 100, so that .00 is added
        // to it. That makes six characters, the most allowed.
        field->setFocus(Qt::MouseFocusReason);
        field->end(false);
        Type(QStringLiteral(".00"));
        // Pressed but not released: the 1 is in the field as the seventh character, and the length
        // has not been checked yet.
        QTest::keyPress(field, Qt::Key_1);
        QTest::keyPress(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), worksheet->txtInputs[1]);
        // The release arrives in the second field, whose own text "15" is short enough, so no
        // warning comes.
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_1);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(field->text(), QStringLiteral("100.001"));
        QVERIFY(recorder->events.empty());

        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        QCOMPARE(recorder->events, kTooLongRefusal);
        QCOMPARE(field->text(), QStringLiteral("100.00"));
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->selectedText(), QStringLiteral("100.00"));
        QVERIFY(!results->isVisible());
        QVERIFY(!QFile::exists(dataPath));

        // The cut text now has six characters, so the second click calculates, and 100.00 is what
        // the file receives.
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        QVERIFY(results->isVisible());
        QCOMPARE(Bytes(dataPath), std::string("100.00 15 20 70     "));
    }

    // The counterpart to the test above: there a typed seventh character is cut, here a loaded one
    // is left alone. Cutting 0.00005 to six characters would give 0.0000, a standard deviation of
    // zero.
    void loadedValueLongerThanAFieldIsComputedAsLoaded()
    {
        // Six significant digits can take seven characters: .00005 comes back as
        // 0.00005. The user did not type it, so "Berechnen" takes it as it stands.
        WriteBytes(dataPath, QByteArray("100 .00005 20 "));
        Start();
        Activate(worksheet.get());
        QCOMPARE(worksheet->txtInputs[1]->text(), QStringLiteral("0.00005"));
        Type(QStringLiteral("100"));
        QTest::mouseClick(worksheet->cmdCompute, Qt::LeftButton);
        QVERIFY(recorder->events.empty());
        QVERIFY(results->isVisible());
        // The seven characters reach the file unshortened, so the next start loads the same value.
        QCOMPARE(Bytes(dataPath), std::string("100 0.00005 20 100     "));
    }

    // Reads names, roles and descriptions through Qt's accessibility interface, as assistive
    // technology would receive them.
    void screenReadersHearTheCaptionsAndRules()
    {
        Start();
        results->show();
        // Ends the program when there is no interface: QVERIFY leaves with a plain return, which a
        // function that returns a value cannot use.
        const auto iface = [](QObject* object) {
            QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
            if (!found)
                qFatal("no accessible interface");
            return found;
        };
        // Both windows are windows (a frame to AT-SPI), named by their titles.
        for (QWidget* window : {static_cast<QWidget*>(worksheet.get()), static_cast<QWidget*>(results.get())}) {
            QCOMPARE(iface(window)->role(), QAccessible::Window);
            QCOMPARE(iface(window)->text(QAccessible::Name), window->windowTitle());
        }
        const QString numberRule = QStringLiteral(
            "Zahl mit höchstens 6 Zeichen: Ziffern, ein Punkt als Dezimaltrennzeichen, ein Minuszeichen am Anfang.");
        // In row order. The second row adds that the value must be above 0, and the third has a
        // rule of its own for a whole number above 2, matching what "Berechnen" refuses.
        const QString descriptions[] = {numberRule, numberRule + QStringLiteral(" Größer als 0."),
                                        QStringLiteral("Ganze Zahl größer als 2, höchstens 6 Zeichen."), numberRule};
        for (int k = 0; k < 4; ++k) {
            QAccessibleInterface* field = iface(worksheet->txtInputs[k]);
            QCOMPARE(field->role(), QAccessible::EditableText);
            QString caption = QString::fromUtf8(kCaptions[k]);
            caption.chop(1);  // without the colon
            QCOMPARE(field->text(QAccessible::Name), caption);
            QCOMPARE(field->text(QAccessible::Description), descriptions[k]);
            // The label says whose caption it is (AT-SPI's labelled-by).
            const auto labels = field->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.front().first->object(), worksheet->Labels[k]);
        }
        QAccessibleInterface* note = iface(worksheet->memoComments);
        QCOMPARE(note->role(), QAccessible::EditableText);
        QCOMPARE(note->text(QAccessible::Name), QStringLiteral("Benutzer Notizen"));
        QCOMPARE(note->text(QAccessible::Description),
                 QStringLiteral("Wird in jeden Bericht übernommen; höchstens 250 Zeichen."));
        QCOMPARE(iface(worksheet->DescripFld)->text(QAccessible::Name), QStringLiteral("Beschreibung"));
        QAccessibleInterface* text = iface(results->memoResults);
        QCOMPARE(text->role(), QAccessible::EditableText);
        QCOMPARE(text->text(QAccessible::Name), QStringLiteral("Ergebnisse"));
        QVERIFY(!text->text(QAccessible::Description).isEmpty());
        // Buttons keep their captions.
        QCOMPARE(iface(worksheet->cmdCompute)->text(QAccessible::Name), QStringLiteral("Berechnen"));
    }

    // Changes the icon theme of the whole process, so the old search paths and name are kept and
    // put back at the end.
    void iconFromTheThemeOrBuiltIn()
    {
        // Without the icon in the theme, the one built into the program.
        QTemporaryDir themes;
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeName = QIcon::themeName();
        // An empty directory as the only search path keeps the icons installed on this machine out
        // of the test.
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QIcon builtIn = ProgramIcon();
        QVERIFY(!builtIn.isNull());
        // An icon taken from a theme carries its name, so an empty name shows that this one came
        // from the program itself.
        QVERIFY(builtIn.name().isEmpty());
        for (const int size : {48, 128, 256})
            QVERIFY(builtIn.availableSizes().contains(QSize(size, size)));

        // The installed theme's icon comes first.
        QDir root(themes.path());
        // The smallest theme Qt can read: an index naming one directory and its size, and one
        // picture in it, copied from the program's own resources.
        QVERIFY(root.mkpath(QStringLiteral("hicolor/48x48/apps")));
        WriteBytes(root.filePath(QStringLiteral("hicolor/index.theme")),
                   "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\n");
        QVERIFY(QFile::copy(QStringLiteral(":/icons/tavelkor-48.png"),
                            root.filePath(QStringLiteral("hicolor/48x48/apps/tavelkor.png"))));
        QIcon::setThemeSearchPaths({themes.path()});  // read the theme afresh
        const QIcon themed = ProgramIcon();
        QCOMPARE(themed.name(), QStringLiteral("tavelkor"));

        ApplyDesktopIdentity();
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.example.Tavelkor"));
        // Only now are windows made, so that the worksheet takes its icon from the theme built
        // above.
        Start();
        QVERIFY(!worksheet->windowIcon().isNull());
        QCOMPARE(worksheet->windowIcon().name(), QStringLiteral("tavelkor"));
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    }

private:
    // Qt reports an application-wide focus widget only for the active window, so Type, Press and
    // the checks on QApplication::focusWidget rely on this. Waiting is needed because activation
    // is granted by the window system.
    static void Activate(QWidget* window)
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // Creates both windows as the program does and shows the worksheet.
    void Start()
    {
        results.reset();
        worksheet.reset();
        worksheet = std::make_unique<TfrmTemplate>(dataPath.toStdString());
        results = std::make_unique<TfrmTemplateResults>();
        worksheet->SetResultsWindow(results.get());
        results->SetWorksheet(worksheet.get());
        worksheet->show();
    }

    std::unique_ptr<RecordingServices> recorder;
    std::unique_ptr<QTemporaryDir> dirHolder;
    // The worksheet gets this path when it is created, so a test can prepare the file beforehand
    // and read it back afterwards.
    QString dataPath;
    std::unique_ptr<TfrmTemplate> worksheet;
    std::unique_ptr<TfrmTemplateResults> results;
};

// The program's texts are set up before any window takes its captions from them, and the
// application object must exist before any widget. The exit code is Qt Test's count of failures, 0
// when all passed.
int main(int argc, char* argv[])
{
    Metrics_Papers_German::InitProgramStrings();
    platform::Application app(argc, argv);
    // Fixed here so that the results do not depend on the locale of the machine: the refusal of
    // the comma and the expected report figures rely on the point.
    platform::SetDecimalSeparator(".");
    WorksheetTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "worksheet_gui.moc"
