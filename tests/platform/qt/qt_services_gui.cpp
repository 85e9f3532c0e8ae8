// The Qt message boxes: titles, icons, buttons, line breaks, the answers, and the
// normal pointer while a box waits under the wait cursor; the save dialog; the
// toolkit's texts in the user's language.

#include "Application.h"
#include "QtServices.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs `inspect` on the message box once it is open, then presses `answer`.
void WhenBoxOpens(QMessageBox::StandardButton answer, std::function<void(QMessageBox*)> inspect)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        inspect(box);
        box->button(answer)->click();
    });
    timer->start();
}

// Runs `act` on the next modal dialog of type T once it is open.
template <class T>
void WhenModalOpens(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

QString Caption(const QAbstractButton* button) { return button->text().remove(QLatin1Char('&')); }

const char* const kSdMessage =
    "EINGABE FEHLER\r(  Standardabweichung der Kontrollgruppe oder normativen Gruppe:  0.000  )\r"
    "Le deviazioni standard devono avere un valore positivo.";

} // namespace

class QtServicesTest : public QObject {
    Q_OBJECT

private slots:
    void warningAndErrorBoxes()
    {
        platform::QtServices ui;
        QString title, text;
        QMessageBox::Icon icon{};
        QMessageBox::StandardButtons buttons;
        const auto record = [&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
        };
        WhenBoxOpens(QMessageBox::Ok, record);
        ui.ShowWarning("EINGABE FEHLER\r(  Feld:  x  )\r\rBitte geben Sie nur numerische Daten ein.");
        QCOMPARE(title, QStringLiteral("Warning"));
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(text, QStringLiteral("EINGABE FEHLER\n(  Feld:  x  )\n\nBitte geben Sie nur numerische Daten ein."));

        WhenBoxOpens(QMessageBox::Ok, record);
        ui.ShowError("File access denied");
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(text, QStringLiteral("File access denied"));
    }

    void confirmationAnswers()
    {
        platform::QtServices ui;
        for (const bool yes : {true, false}) {
            QString title;
            QMessageBox::Icon icon{};
            QMessageBox::StandardButtons buttons;
            QStringList captions;
            WhenBoxOpens(yes ? QMessageBox::Yes : QMessageBox::No, [&](QMessageBox* box) {
                title = box->windowTitle();
                icon = box->icon();
                buttons = box->standardButtons();
                captions = {Caption(box->button(QMessageBox::Yes)), Caption(box->button(QMessageBox::No))};
            });
            QCOMPARE(ui.Confirm("Programm beenden?"), yes);
            QCOMPARE(title, QStringLiteral("Confirm"));
            QCOMPARE(icon, QMessageBox::Question);
            QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(captions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        }
    }

    void boxesBreakLinesOnlyAtLineBreaks()
    {
        platform::QtServices ui;
        bool checked = false;
        WhenBoxOpens(QMessageBox::Ok, [&](QMessageBox* box) {
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            QVERIFY(!label->wordWrap());
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 3);
            const QFontMetrics metrics(label->font());
            for (const QString& line : lines)
                QVERIFY2(metrics.horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
            QVERIFY(box->frameGeometry().width() <= box->screen()->availableGeometry().width());
            checked = true;
        });
        ui.ShowWarning(kSdMessage);
        QVERIFY(checked);
    }

    void overwriteQuestionCanDefaultToNo()
    {
        platform::QtServices ui;
        for (const platform::Answer answer : {platform::Answer::No, platform::Answer::Yes}) {
            // Return, with nothing else pressed, gives the default answer.
            WhenModalOpens<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
            QCOMPARE(ui.Confirm("out.txt ist bereits vorhanden.\rMöchten Sie die Datei ersetzen?", answer),
                     answer == platform::Answer::Yes);
        }
    }

    void toolkitTextsInGermanProgramTextsAsGiven()
    {
        // German settings for this test only.
        struct GermanToolkit {
            platform::Application* app = static_cast<platform::Application*>(QCoreApplication::instance());
            bool loaded = app->LoadToolkitTranslations(QLocale(QLocale::German, QLocale::Germany));
            ~GermanToolkit() { app->LoadToolkitTranslations(QLocale::c()); }
        } german;
        QVERIFY2(german.loaded, "the toolkit's German translation (qtbase_de.qm) is not installed");
        platform::QtServices ui;

        // The edit menu of a text field.
        QLineEdit field;
        field.setText(QStringLiteral("x"));
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList items;
        for (const QAction* action : menu->actions())
            items << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(items.contains(QStringLiteral("Einfügen")), qPrintable(items.join(QLatin1Char('|'))));

        // The boxes keep their titles and buttons.
        QString title;
        QStringList buttons;
        const auto record = [&](QMessageBox* box) {
            title = box->windowTitle();
            buttons.clear();
            for (const QAbstractButton* button : box->buttons())
                buttons << Caption(button);
            buttons.sort();
        };
        WhenBoxOpens(QMessageBox::Ok, record);
        ui.ShowWarning("You have not selected any text.");
        QCOMPARE(title, QStringLiteral("Warning"));
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        WhenBoxOpens(QMessageBox::No, record);
        QCOMPARE(ui.Confirm("Programm beenden?"), false);
        QCOMPARE(title, QStringLiteral("Confirm"));
        QCOMPARE(buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));

        // The save dialog speaks German, and a name typed without an extension
        // gets the filter's.
        QTemporaryDir dir;
        QString dialogTitle;
        WhenModalOpens<QFileDialog>([&](QFileDialog* dialog) {
            dialogTitle = dialog->windowTitle();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            QCOMPARE(name->text(), QStringLiteral("results.txt"));
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("bericht"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        const std::optional<std::string> chosen =
            ui.AskSaveFileName(dir.filePath(QStringLiteral("results.txt")).toStdString(), "*.txt");
        QCOMPARE(dialogTitle, QStringLiteral("Speichern unter"));
        QVERIFY(chosen);
        QCOMPARE(QString::fromStdString(*chosen), dir.filePath(QStringLiteral("bericht.txt")));
    }

    void normalPointerWhileABoxWaits()
    {
        platform::QtServices ui;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Qt::CursorShape whileOpen = Qt::WaitCursor;
        WhenBoxOpens(QMessageBox::Ok, [&](QMessageBox*) {
            whileOpen = QApplication::overrideCursor()->shape();
        });
        ui.ShowWarning("Too many steps");
        QCOMPARE(whileOpen, Qt::ArrowCursor);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QApplication::restoreOverrideCursor();
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

int main(int argc, char* argv[])
{
    platform::Application app(argc, argv);
    QtServicesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qt_services_gui.moc"
