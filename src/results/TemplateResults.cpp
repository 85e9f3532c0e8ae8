#include "TemplateResults.h"

#include "Files.h"
#include "Application.h"
#include "QtServices.h"
#include "Services.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

constexpr int kClientHeight = 554;

// The picture of the latest report stands in a panel right of the text's, as
// tall as that one; the window grows by the panel.
constexpr int kPicturePanelX = 789;
constexpr int kPictureMargin = 8;
constexpr int kPictureWidth = 440;   // the picture's own size, in pixels
constexpr int kPictureHeight = 284;
constexpr int kNarrowestPicture = 160;

// The picture's width: its own where the screen has room for it beside the
// text, less where it has not.
int PictureWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return kPictureWidth;
    // Room for the window's frame as well.
    const int room = screen->availableGeometry().width() - kPicturePanelX - 2 * kPictureMargin - 12 - 16;
    return std::clamp(room, kNarrowestPicture, kPictureWidth);
}

// The text of the SVG's first element `name` (its title or description).
QString SvgText(const std::string& svg, const QString& name)
{
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    // atEnd() also holds after an error.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return {};
}

QPushButton* MakeButton(QWidget* parent, const char* caption, int x, int y, int w, int h)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setGeometry(x, y, w, h);
    QFont font = button->font();
    font.setPixelSize(13);
    font.setBold(true);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::black);
    button->setPalette(palette);
    // Return and the keypad's Enter press the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

QString FileNameOnly(const std::string& path)
{
    const QString p = QString::fromStdString(path);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Asks for a file to save to, starting from `proposal`, until the user names a
// new file or agrees to replace an existing one; nothing when the dialog is
// cancelled. A refused replacement asks again with that name.
std::optional<std::string> AskNameToSave(std::string proposal, const char* filter)
{
    for (;;) {
        const std::optional<std::string> name = platform::Ui().AskSaveFileName(proposal, filter);
        if (!name || !platform::FileExists(*name))
            return name;
        const QString question = FileNameOnly(*name) + QStringLiteral(" ist bereits vorhanden.\r")
                                 + QStringLiteral("Möchten Sie die Datei ersetzen?");
        if (platform::Ui().Confirm(question.toStdString(), platform::Answer::No))
            return name;
        proposal = *name;
    }
}

} // namespace

// A title bar with no system menu and no minimise, maximise or close box. On X11
// this sets _MOTIF_WM_HINTS to the functions move and resize alone, which window
// managers that read the Motif functions honour with a bare title bar. Window
// managers that keep their boxes whatever the hints say (openbox among them) are
// met in changeEvent() and closeEvent().
TfrmTemplateResults::TfrmTemplateResults(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmTemplateResults"));
    setWindowTitle(QStringLiteral("Output"));

    MainMenu = new QMenuBar(this);
    File1 = MainMenu->addMenu(QStringLiteral("Druckeroptionen..."));
    mnuPrint = File1->addAction(QStringLiteral("Alles drucken"));
    mnuPrintSelection = File1->addAction(QStringLiteral("Auswahl drucken"));
    Picture1 = MainMenu->addMenu(QStringLiteral("Bild"));
    mnuSavePicture = Picture1->addAction(QStringLiteral("Bild speichern..."));
    mnuSavePicture->setEnabled(false);
    const int pictureWidth = PictureWidth();
    const int clientWidth = kPicturePanelX + pictureWidth + 2 * kPictureMargin + 12;

    // The client area lies below the menu bar, whole or with scroll bars on a
    // smaller screen.
    auto* client = new QWidget(this);
    client->resize(clientWidth, kClientHeight);

    Panel1 = new QFrame(client);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(12, 2, 765, 468);

    memoResults = new QPlainTextEdit(Panel1);
    memoResults->setObjectName(QStringLiteral("memoResults"));
    memoResults->setAccessibleName(QStringLiteral("Ergebnisse"));
    memoResults->setAccessibleDescription(
        QStringLiteral("Die Berichte der Berechnungen; der Text kann bearbeitet, gespeichert und gedruckt werden."));
    memoResults->setGeometry(8, 8, 749, 452);
    memoResults->setFont(platform::FixedPitchFont(QStringLiteral("Courier New"), 12));
    memoResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoResults->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memoResults->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memoResults->setTabChangesFocus(true);
    {
        // Black text, and the selection stays visible when the field loses the focus.
        QPalette palette = memoResults->palette();
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Inactive, QPalette::Highlight,
                         palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Active, QPalette::HighlightedText));
        memoResults->setPalette(palette);
    }

    Panel2 = new QFrame(client);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setGeometry(12, 482, 765, 49);

    cmdSaveOutput = MakeButton(client, "Ergebnis speichern", 28, 488, 161, 37);
    cmdClearResults = MakeButton(client, "Ergebnis löschen", 220, 488, 161, 37);
    cmdReturn = MakeButton(client, "Zurück zum Arbeitsblatt", 400, 488, 185, 37);
    cmdExit = MakeButton(client, "Ende", 603, 488, 161, 37);
    cmdSaveOutput->setObjectName(QStringLiteral("cmdSaveOutput"));
    cmdClearResults->setObjectName(QStringLiteral("cmdClearResults"));
    cmdReturn->setObjectName(QStringLiteral("cmdReturn"));
    cmdExit->setObjectName(QStringLiteral("cmdExit"));

    Panel3 = new QFrame(client);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel3->setGeometry(kPicturePanelX, 2, pictureWidth + 2 * kPictureMargin, 468);
    imgPicture = new QSvgWidget(Panel3);
    imgPicture->setObjectName(QStringLiteral("imgPicture"));
    imgPicture->setGeometry(kPictureMargin, kPictureMargin, pictureWidth,
                            pictureWidth * kPictureHeight / kPictureWidth);
    imgPicture->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
    imgPicture->setAccessibleName(QStringLiteral("Bild des letzten Berichts"));
    imgPicture->hide();
    lblPicture = new QLabel(QStringLiteral("Bild des letzten Berichts. Menü \"Bild\": speichern; "
                                           "\"Alles drucken\" druckt es nach dem Text."),
                            Panel3);
    lblPicture->setObjectName(QStringLiteral("lblPicture"));
    lblPicture->setWordWrap(true);
    lblPicture->setGeometry(kPictureMargin, imgPicture->geometry().bottom() + 1 + kPictureMargin, pictureWidth, 40);
    lblPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblPicture->hide();

    setTabOrder(memoResults, cmdSaveOutput);
    setTabOrder(cmdSaveOutput, cmdClearResults);
    setTabOrder(cmdClearResults, cmdReturn);
    setTabOrder(cmdReturn, cmdExit);

    connect(cmdSaveOutput, &QPushButton::clicked, this, platform::ShowingErrorsOf(this, &TfrmTemplateResults::cmdSaveOutputClick));
    connect(cmdClearResults, &QPushButton::clicked, this, platform::ShowingErrorsOf(this, &TfrmTemplateResults::cmdClearResultsClick));
    connect(cmdReturn, &QPushButton::clicked, this, platform::ShowingErrorsOf(this, &TfrmTemplateResults::cmdReturnClick));
    connect(cmdExit, &QPushButton::clicked, this, platform::ShowingErrorsOf(this, &TfrmTemplateResults::cmdExitClick));
    connect(mnuPrint, &QAction::triggered, this, platform::ShowingErrorsOf(this, &TfrmTemplateResults::mnuPrintClick));
    connect(mnuPrintSelection, &QAction::triggered, this, platform::ShowingErrorsOf(this, &TfrmTemplateResults::mnuPrintSelectionClick));
    connect(mnuSavePicture, &QAction::triggered, this, platform::ShowingErrorsOf(this, &TfrmTemplateResults::mnuSavePictureClick));

    platform::SetScrollableClient(this, client, MainMenu);
    platform::FitToScreen(this);

    cmdReturn->setFocus();
    FormCreate();
}

void TfrmTemplateResults::FormCreate() { memoResults->clear(); }

void TfrmTemplateResults::FormShow()
{
    raise();
    activateWindow();
}

void TfrmTemplateResults::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        platform::KeepOnScreen(this);
        FormShow();
    }
}

void TfrmTemplateResults::closeEvent(QCloseEvent* event)
{
    // The window has no close box; it is left through its buttons only.
    event->ignore();
}

void TfrmTemplateResults::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isVisible() || !isMinimized())
        return;
    // The worksheet is hidden while this window is shown, so a minimised viewer
    // would leave the program without a window on screen. It comes back at once,
    // once the window manager has finished minimising it.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            raise();
            activateWindow();
        }
    });
}

int TfrmTemplateResults::LineCount() const
{
    const QTextDocument* doc = memoResults->document();
    int count = doc->blockCount();
    if (doc->lastBlock().text().isEmpty())
        --count;
    return count;
}

void TfrmTemplateResults::AppendLines(const std::vector<std::string>& lines)
{
    QString text;
    if (!memoResults->document()->lastBlock().text().isEmpty())
        text += QLatin1Char('\n');  // the user's last line did not end
    for (const std::string& line : lines) {
        text += QString::fromStdString(line);
        text += QLatin1Char('\n');
    }
    QTextCursor cursor(memoResults->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    memoResults->setTextCursor(cursor);
    memoResults->ensureCursorVisible();
}

std::string TfrmTemplateResults::Text() const { return memoResults->toPlainText().toStdString(); }

void TfrmTemplateResults::cmdSaveOutputClick()
{
    const std::optional<std::string> name = AskNameToSave(proposedFileName_, "*.txt");
    if (!name)
        return;
    std::string text = Text();
    if (!text.empty() && text.back() != '\n')
        text += '\n';  // the user's edits removed the last line end
    platform::SaveChosenFile(*name, platform::Utf8ToWindows1252(platform::WithCrLf(text)));
    proposedFileName_ = *name;
}

void TfrmTemplateResults::cmdClearResultsClick()
{
    memoResults->clear();
    ShowPicture({});
}

void TfrmTemplateResults::cmdReturnClick()
{
    hide();
    if (worksheet_)
        worksheet_->show();
}

void TfrmTemplateResults::cmdExitClick()
{
    if (platform::Ui().Confirm("Programm beenden?"))
        emit quitRequested();
}

void TfrmTemplateResults::PrintLines(const QString& text, const std::string& picture)
{
    platform::Ui().PrintText((text + QLatin1Char('\n')).toStdString(), {"Courier New", 8}, picture);
}

// The picture of the latest report follows the whole text; the text may have
// been edited, so it is not split by reports.
void TfrmTemplateResults::mnuPrintClick() { PrintLines(memoResults->toPlainText(), picture_); }

void TfrmTemplateResults::mnuPrintSelectionClick()
{
    const QTextCursor cursor = memoResults->textCursor();
    if (!cursor.hasSelection()) {
        platform::Ui().ShowWarning("You have not selected any text.");
        return;
    }
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    PrintLines(text);
}

void TfrmTemplateResults::ShowPicture(const std::string& svg)
{
    picture_ = svg;
    imgPicture->load(QByteArray::fromStdString(svg));
    const bool shown = !svg.empty() && imgPicture->renderer()->isValid();
    imgPicture->setVisible(shown);
    lblPicture->setVisible(shown);
    imgPicture->setToolTip(shown ? SvgText(svg, QStringLiteral("title")) : QString());
    imgPicture->setAccessibleDescription(shown ? SvgText(svg, QStringLiteral("desc")) : QString());
    mnuSavePicture->setEnabled(!svg.empty());
}

std::string TfrmTemplateResults::ProposedPictureName() const
{
    const std::size_t slash = proposedFileName_.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = proposedFileName_.rfind('.');
    // A leading dot starts a hidden file's name, not its extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? proposedFileName_.substr(0, dot) : proposedFileName_) + ".svg";
}

void TfrmTemplateResults::mnuSavePictureClick()
{
    if (picture_.empty())
        return;
    // The SVG text as it is: UTF-8, as its declaration says.
    if (const std::optional<std::string> name = AskNameToSave(ProposedPictureName(), "*.svg"))
        platform::SaveChosenFile(*name, picture_);
}
