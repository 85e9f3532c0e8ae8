#include "TemplateForm.h"

#include "ComputeCommand.h"
#include "EntryField.h"
#include "Metrics_Papers_German.h"
#include "NoteField.h"
#include "Picture.h"
#include "Application.h"
#include "QtServices.h"
#include "Services.h"
#include "TemplateResults.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <exception>

namespace {

constexpr int kClientWidth = 792;
constexpr int kClientHeight = 573;
// The description shows a scroll bar when it is longer than this.
constexpr int kDescriptionPlainLength = 550;

// What assistive technology tells about the fields besides their captions: the
// rules of each entry, which a sighted user learns from the warnings.
const QString kNumberRule =
    QStringLiteral("Zahl mit höchstens %1 Zeichen: Ziffern, ein Punkt als Dezimaltrennzeichen, ein Minuszeichen am Anfang.")
        .arg(TfrmTemplate::MaxInputLength);
const std::array<QString, TfrmTemplate::InputCount> kEntryDescriptions = {
    kNumberRule,
    kNumberRule + QStringLiteral(" Größer als 0."),
    QStringLiteral("Ganze Zahl größer als 2, höchstens %1 Zeichen.").arg(TfrmTemplate::MaxInputLength),
    kNumberRule,
};
const QString kNoteDescription =
    QStringLiteral("Wird in jeden Bericht übernommen; höchstens %1 Zeichen.").arg(TfrmTemplate::MaxNoteLength);

// A caption without its closing colon, as a screen reader should say it.
QString SpokenCaption(const QString& caption)
{
    QString spoken = caption.trimmed();
    if (spoken.endsWith(QLatin1Char(':')))
        spoken.chop(1);
    return spoken;
}

// The wait cursor for the length of a computation, restored however the
// computation ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QString ToQt(const std::string& utf8) { return QString::fromStdString(utf8); }

void MakeBold(QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

QPushButton* MakeButton(QWidget* parent, const char* caption, int x, int y, int w, int h)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setGeometry(x, y, w, h);
    MakeBold(button);
    // Return and the keypad's Enter press the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

bool IsWindowFocusChange(const QFocusEvent* event)
{
    // Focus that comes or goes with the whole window (another window, a message
    // box, a menu) is no entering or leaving of the field.
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

} // namespace

TfrmTemplate::TfrmTemplate(std::string dataFilePath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      dataFilePath_(std::move(dataFilePath))
{
    setObjectName(QStringLiteral("frmTemplate"));
    {
        QFont font = this->font();
        font.setPixelSize(12);
        setFont(font);
    }

    // The controls lie at fixed places in a client area of the design size; the
    // window shows it whole, or with scroll bars on a smaller screen.
    auto* client = new QWidget(this);
    client->resize(kClientWidth, kClientHeight);

    DescripFld = new QPlainTextEdit(client);
    DescripFld->setObjectName(QStringLiteral("DescripFld"));
    DescripFld->setGeometry(12, 7, 768, 94);
    DescripFld->setReadOnly(true);
    DescripFld->setFocusPolicy(Qt::NoFocus);
    DescripFld->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    DescripFld->setAccessibleName(QStringLiteral("Beschreibung"));
    {
        QPalette palette = DescripFld->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        DescripFld->setPalette(palette);
    }
    connect(DescripFld, &QPlainTextEdit::textChanged, this, &TfrmTemplate::DescripFldChange);

    pnlComments = new QFrame(client);
    pnlComments->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlComments->setGeometry(12, 106, 768, 33);
    lblComments = new QLabel(pnlComments);
    lblComments->setObjectName(QStringLiteral("lblComments"));
    lblComments->setText(ToQt(app::kNoteCaption));
    MakeBold(lblComments);
    lblComments->move(6, 8);
    lblComments->adjustSize();

    pnlInputs = new QFrame(client);
    pnlInputs->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlInputs->setGeometry(12, 143, 768, 346);
    for (int k = 0; k < InputCount; ++k) {
        QLabel* label = new QLabel(pnlInputs);
        label->setObjectName(QStringLiteral("Label%1").arg(k + 1));
        // As high as a line of any usual sans font at 12 px, centred on its field.
        label->setGeometry(106, 26 + 40 * k, 495, 20);
        Labels[k] = label;

        auto* field = new EntryField(pnlInputs);
        field->setObjectName(QStringLiteral("txtInput%1").arg(k + 1));
        field->setAccessibleDescription(kEntryDescriptions[k]);
        label->setBuddy(field);
        field->setGeometry(608, 24 + 40 * k, 56, 24);
        MakeBold(field);
        field->installEventFilter(this);  // typed keys: txtInputKeyPress, txtInputKeyUp
        field->admitsCharacter = Metrics_Papers_German::AdmitsInsertedCharacter;
        field->limitLength = [this, k] { txtInputKeyUp(k); };
        txtInputs[k] = field;
    }

    pnlButtons = new QFrame(client);
    pnlButtons->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlButtons->setGeometry(12, 500, 768, 49);
    cmdCompute = MakeButton(client, "Berechnen", 28, 506, 165, 37);
    btnclearData = MakeButton(client, "Daten löschen", 220, 506, 161, 37);
    ExitBtn = MakeButton(client, "Ende", 603, 506, 161, 37);
    cmdCompute->setObjectName(QStringLiteral("cmdCompute"));
    btnclearData->setObjectName(QStringLiteral("btnclearData"));
    ExitBtn->setObjectName(QStringLiteral("ExitBtn"));

    // The note field lies over the panels, so that it can grow over the rows.
    memoComments = new NoteField(MaxNoteLength, client);
    memoComments->setObjectName(QStringLiteral("memoComments"));
    memoComments->setAccessibleName(SpokenCaption(lblComments->text()));
    memoComments->setAccessibleDescription(kNoteDescription);
    lblComments->setBuddy(memoComments);
    memoComments->setGeometry(144, 110, 634, NoteHeight);
    memoComments->setFont(platform::FixedPitchFont(QStringLiteral("Courier New"), 13));
    memoComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoComments->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoComments->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memoComments->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memoComments->setTabChangesFocus(true);
    memoComments->installEventFilter(this);
    memoComments->raise();

    setTabOrder(txtInputs[0], txtInputs[1]);
    setTabOrder(txtInputs[1], txtInputs[2]);
    setTabOrder(txtInputs[2], txtInputs[3]);
    setTabOrder(txtInputs[3], memoComments);
    setTabOrder(memoComments, cmdCompute);
    setTabOrder(cmdCompute, btnclearData);
    setTabOrder(btnclearData, ExitBtn);

    connect(cmdCompute, &QPushButton::clicked, this, platform::ShowingErrorsOf(this, &TfrmTemplate::cmdComputeClick));
    connect(btnclearData, &QPushButton::clicked, this, platform::ShowingErrorsOf(this, &TfrmTemplate::btnclearDataClick));
    connect(ExitBtn, &QPushButton::clicked, this, platform::ShowingErrorsOf(this, &TfrmTemplate::ExitBtnClick));

    platform::SetScrollableClient(this, client);
    platform::FitToScreen(this);

    FormCreate();
}

void TfrmTemplate::FormCreate()
{
    memoComments->clear();
    for (QLineEdit* field : txtInputs)
        field->clear();
    setWindowTitle(ToQt(Metrics_Papers_German::ProgramTitle));
    DescripFld->setPlainText(ToQt(app::kDescriptionText));
    for (int k = 0; k < InputCount; ++k) {
        Labels[k]->setText(ToQt(app::kRowCaptions[k]));
        txtInputs[k]->setAccessibleName(SpokenCaption(Labels[k]->text()));
    }
    // Only the four rows in use are built; the grid and the matrix help are not.
    for (int k = 0; k < InputCount; ++k) {
        Labels[k]->setVisible(true);
        txtInputs[k]->setVisible(true);
    }
    LoadPreviousData();
}

void TfrmTemplate::LoadPreviousData()
{
    app::EntryTexts texts = CurrentEntryTexts();
    const auto show = [&] {
        for (int k = 0; k < SavedValueCount; ++k)
            txtInputs[k]->setText(ToQt(texts[k]));
    };
    try {
        app::LoadPreviousData(dataFilePath_, SavedValueCount, texts);
    } catch (const std::exception& e) {
        // No event loop runs yet to report it; the start goes on.
        show();
        platform::Ui().ShowError(e.what());
        return;
    }
    show();
}

app::EntryTexts TfrmTemplate::CurrentEntryTexts() const
{
    app::EntryTexts texts;  // rows 5 to 8 stay empty
    for (int k = 0; k < InputCount; ++k)
        texts[k] = txtInputs[k]->text().toStdString();
    return texts;
}

std::vector<app::EntryRow> TfrmTemplate::EntryRows() const
{
    std::vector<app::EntryRow> rows;
    for (int k = 0; k < InputCount; ++k)
        rows.push_back({Labels[k]->text().toStdString(), txtInputs[k]->text().toStdString()});
    return rows;
}

std::vector<std::string> TfrmTemplate::NoteLines() const { return memoComments->Lines(); }

void TfrmTemplate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        platform::KeepOnScreen(this);
        FormShow();
    }
}

void TfrmTemplate::FormShow()
{
    if (txtInputs[0]->text().isEmpty()) {
        FocusEntry(1);
        return;
    }
    raise();
    activateWindow();
    // The first row after the saved values: the person's score, selected so that
    // the next person's score replaces it.
    const int row = SavedValueCount + 1 <= InputCount ? SavedValueCount + 1 : SavedValueCount;
    FocusEntry(row);
}

void TfrmTemplate::FocusEntry(int row)
{
    // While the window is not yet active the field only learns of the focus when
    // the window is activated, so the text is selected here as well.
    txtInputs[row - 1]->setFocus(Qt::OtherFocusReason);
    txtInputs[row - 1]->selectAll();
}

void TfrmTemplate::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit quitRequested();
}

bool TfrmTemplate::eventFilter(QObject* watched, QEvent* event)
{
    for (int k = 0; k < InputCount; ++k) {
        if (watched != txtInputs[k])
            continue;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (!txtInputKeyPress(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::KeyRelease:
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
                txtInputKeyUp(k);
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == memoComments) {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (!IsWindowFocusChange(static_cast<QFocusEvent*>(event)))
                memoCommentsEnter();
            break;
        case QEvent::FocusOut:
            if (!IsWindowFocusChange(static_cast<QFocusEvent*>(event)))
                memoCommentsExit();
            break;
        case QEvent::KeyRelease:
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
                memoCommentsKeyUp(static_cast<QKeyEvent*>(event)->key());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmTemplate::txtInputKeyPress(QKeyEvent* event)
{
    QString text = event->text();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (modifiers == Qt::ControlModifier && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        // Ctrl with a letter types the control character (Ctrl+V is code 22)
        // whatever text the platform reports with it.
        text = QChar(event->key() - Qt::Key_A + 1);
    } else if (event->key() == Qt::Key_Delete) {
        return true;  // a command key, no character
    } else if (event->key() == Qt::Key_Backtab) {
        text = QChar(u'\t');  // Shift+Tab: the tab key, whatever text comes with it
    }
    for (const char32_t ch : text.toUcs4()) {
        if (Metrics_Papers_German::FilterNumericKey(ch) == U'\0')
            return false;
    }
    return true;
}

void TfrmTemplate::txtInputKeyUp(int row)
{
    QLineEdit* field = txtInputs[row];
    if (field->text().toUcs4().size() <= MaxInputLength)
        return;
    field->setText(ToQt(Metrics_Papers_German::LimitInputLength(field->text().toStdString())));
    field->selectAll();
}

void TfrmTemplate::memoCommentsEnter()
{
    if (NoteLines().size() > 1)
        memoComments->resize(memoComments->width(), NoteGrownHeight);
}

void TfrmTemplate::memoCommentsKeyUp(int key)
{
    if (NoteLines().size() > 1 || key == Qt::Key_Return || key == Qt::Key_Enter)
        memoComments->resize(memoComments->width(), NoteGrownHeight);
}

void TfrmTemplate::memoCommentsExit() { memoComments->resize(memoComments->width(), NoteHeight); }

void TfrmTemplate::DescripFldChange()
{
    DescripFld->setVerticalScrollBarPolicy(DescripFld->toPlainText().size() > kDescriptionPlainLength
                                               ? Qt::ScrollBarAlwaysOn
                                               : Qt::ScrollBarAlwaysOff);
}

void TfrmTemplate::cmdComputeClick()
{
    // A field is over-long here only when the release of the key that made it so
    // went to another control (a seventh character and Tab pressed together); it
    // is cut as on that release, and the command ends so that the user sees the
    // value before it is used. A text that the data file put there is left as it
    // stands: six significant digits can take more than six characters
    // (0.00005), and the user has not touched it.
    for (int k = 0; k < InputCount; ++k) {
        if (txtInputs[k]->isModified() && txtInputs[k]->text().toUcs4().size() > MaxInputLength) {
            txtInputKeyUp(k);
            FocusEntry(k + 1);
            return;
        }
    }
    app::SingleCaseInput input;
    if (const int refused = app::ReadEntries(EntryRows(), input)) {
        FocusEntry(refused);
        return;
    }
    app::SingleCaseResult result;
    {
        WaitCursor wait;
        app::SaveCurrentData(dataFilePath_, CurrentEntryTexts());
        result = app::ComputeAnalysis(input);
    }
    ShowReport(input, result);
}

void TfrmTemplate::ShowReport(const app::SingleCaseInput& input, const app::SingleCaseResult& result)
{
    const std::string& title = Metrics_Papers_German::ProgramTitle;
    const std::vector<std::string> lines = app::BuildReport(
        title, EntryRows(), NoteLines(), lblComments->text().toStdString(), result);
    if (!results_)
        return;
    results_->show();
    hide();
    results_->setWindowTitle(ToQt("Results viewer: " + title));
    if (results_->LineCount() > 0)
        results_->AppendLines({app::kReportDivider});
    results_->AppendLines(lines);
    // The picture after the text: should drawing it fail, the report is there
    // all the same, no earlier report's picture stands beside it, and the
    // error box tells why.
    std::string picture;
    try {
        picture = app::AnalysisPicture(input, result);
    } catch (...) {
        results_->ShowPicture({});
        throw;
    }
    results_->ShowPicture(picture);
}

void TfrmTemplate::btnclearDataClick()
{
    for (QLineEdit* field : txtInputs)
        field->clear();
    memoComments->clear();
    app::DeleteDataFile(dataFilePath_);
    FocusEntry(1);
}

void TfrmTemplate::ExitBtnClick()
{
    if (platform::Ui().Confirm("Programm beenden?"))
        emit quitRequested();
}
