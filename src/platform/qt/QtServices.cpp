#include "QtServices.h"

#include "Errors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QSvgRenderer>

#include <algorithm>

namespace platform {

namespace {

QString ToQt(const std::string& utf8) { return QString::fromStdString(utf8); }

// A modal box must show the normal pointer even while a command has put up the
// wait cursor.
class NormalCursorWhileModal {
public:
    NormalCursorWhileModal() : active_(QGuiApplication::overrideCursor() != nullptr)
    {
        if (active_)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalCursorWhileModal()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    NormalCursorWhileModal(const NormalCursorWhileModal&) = delete;
    NormalCursorWhileModal& operator=(const NormalCursorWhileModal&) = delete;

private:
    bool active_;
};

// A message box that breaks its text only where the text has a line break. The
// standard box wraps every line that is wider than about half the screen, and
// does so again whenever its layout is redone.
class LineKeepingMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override
    {
        const bool result = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest)
            KeepLines();
        return result;
    }
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        KeepLines();
    }

private:
    void KeepLines()
    {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!isVisible() || !label || !label->wordWrap() || !layout())
            return;
        label->setWordWrap(false);
        layout()->activate();
        const QSize needed = layout()->totalMinimumSize();
        // Only a line wider than the screen is still broken.
        if (const QScreen* s = screen(); s && needed.width() > s->availableGeometry().width()) {
            label->setWordWrap(true);
            return;
        }
        setFixedSize(std::max(width(), needed.width()), needed.height());
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }
};

// The captions of the box's buttons are always these, whatever language the
// toolkit's own texts are in.
QString ButtonCaption(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return QStringLiteral("&Yes");
    case QMessageBox::No:
        return QStringLiteral("&No");
    default:
        return QStringLiteral("OK");
    }
}

QMessageBox::StandardButton RunBox(QMessageBox::Icon icon, const QString& title,
                                   const std::string& text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton)
{
    NormalCursorWhileModal cursor;
    LineKeepingMessageBox box(icon, title, ToQt(MessageLines(text)), buttons, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    for (QAbstractButton* button : box.buttons())
        button->setText(ButtonCaption(box.standardButton(button)));
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The system's print dialog on the printer: the printer, the copies and a PDF
// file as the target are the user's choice. The pages are laid out by the
// program, so neither page ranges nor the selection are offered (the results
// window prints its selection through its own menu item). False when the user
// cancels.
bool AskPrinter(QPrinter& printer)
{
    NormalCursorWhileModal cursor;
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

QFont PrinterFont(const PrintFont& font)
{
    QFont f(FixedPitchFamily(ToQt(font.family)));
    f.setPointSize(font.pointSize > 0 ? font.pointSize : 8);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}
// Draws the SVG picture below `top` (device pixels), at 14 cm wide or the page's
// width when that is less, keeping its proportions; on a new page when it does
// not fit below.
void PrintPicture(QPrinter& printer, QPainter& painter, QSvgRenderer& renderer, int top)
{
    const QSizeF size = renderer.viewBoxF().size();
    const double width = std::min<double>(printer.width(), printer.resolution() * 14 / 2.54);
    const double height = size.width() > 0 ? width * size.height() / size.width() : 0;
    double y = top;
    if (y > 0 && y + height > printer.height()) {
        if (!printer.newPage()) {
            painter.end();
            throw Exception("Beim Drucken ist ein Fehler aufgetreten.");
        }
        y = 0;
    }
    // The picture names its fonts; where none of them is found the renderer
    // takes the painter's, which must then be the ordinary one, not the
    // text's fixed-pitch printer font.
    painter.save();
    painter.setFont(QGuiApplication::font());
    renderer.render(&painter, QRectF(0, y, width, height));
    painter.restore();
}

} // namespace

QString FixedPitchFamily(const QString& preferred)
{
    // fontconfig answers for a family it lacks with one it holds instead, such as
    // the metric-compatible Liberation Mono for Courier New; that stand-in is
    // taken when it is fixed-pitch.
    const auto fixedAs = [](const QFont& font) -> QString {
        const QFontInfo info(font);
        return info.fixedPitch() ? info.family() : QString();
    };
    if (!preferred.isEmpty()) {
        QFont asked(preferred);
        asked.setStyleHint(QFont::TypeWriter);
        if (QString family = fixedAs(asked); !family.isEmpty())
            return family;
    }
    // The desktop's own choice, when it is one: "monospace" may name a family
    // with double-width glyphs, which is no fixed pitch.
    if (QString family = fixedAs(QFontDatabase::systemFont(QFontDatabase::FixedFont)); !family.isEmpty())
        return family;
    // The fixed-pitch families of the usual font packages, in the order of their
    // likeness to Courier New, then any other fixed-pitch family installed.
    static const char* const kKnown[] = {"Liberation Mono", "Nimbus Mono PS", "Cousine", "DejaVu Sans Mono",
                                         "Noto Mono", "FreeMono", "Courier"};
    const QStringList installed = QFontDatabase::families();
    for (const char* name : kKnown) {
        const QString family = QString::fromLatin1(name);
        if (QFontDatabase::isFixedPitch(family) && !fixedAs(QFont(family)).isEmpty())
            return family;
    }
    for (const QString& family : installed)
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)
            && QFontDatabase::isSmoothlyScalable(family) && !fixedAs(QFont(family)).isEmpty())
            return family;
    // None at all: the system's fixed font, whatever it is.
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
}

QFont FixedPitchFont(const QString& family, int pixelSize)
{
    QFont f(FixedPitchFamily(family));
    f.setPixelSize(pixelSize);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

void QtServices::Beep() { QApplication::beep(); }

void QtServices::ShowWarning(const std::string& text)
{
    RunBox(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtServices::Confirm(const std::string& text, Answer defaultAnswer)
{
    return RunBox(QMessageBox::Question, QStringLiteral("Confirm"), text,
                  QMessageBox::Yes | QMessageBox::No,
                  defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No)
           == QMessageBox::Yes;
}

void QtServices::ShowError(const std::string& text)
{
    RunBox(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<std::string> QtServices::AskSaveFileName(const std::string& proposedName,
                                                       const std::string& filter)
{
    NormalCursorWhileModal cursor;
    // No caption of our own: the dialog's title is the toolkit's, in the user's
    // language. A name typed without an extension gets the filter's.
    QFileDialog dialog(QApplication::activeWindow(), QString(), QString(), ToQt(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QString suffix = ToQt(filter).section(QLatin1Char('.'), -1);
    if (ToQt(filter).startsWith(QStringLiteral("*.")) && !suffix.contains(QLatin1Char('*')))
        dialog.setDefaultSuffix(suffix);
    dialog.selectFile(ToQt(proposedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString name = dialog.selectedFiles().constFirst();
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

void QtServices::PrintText(const std::string& text, const PrintFont& font, const std::string& picture)
{
    // A picture that cannot be drawn is refused before anything is printed.
    std::optional<QSvgRenderer> renderer;
    if (!picture.empty()) {
        renderer.emplace(QByteArray::fromStdString(picture));
        if (!renderer->isValid())
            throw Exception("Das Bild kann nicht gedruckt werden.");
    }

    // The default printer when there is one, otherwise a PDF file.
    std::optional<QPrinter> printer;
    if (const QPrinterInfo info = QPrinterInfo::defaultPrinter(); !info.isNull())
        printer.emplace(info, QPrinter::HighResolution);
    else
        printer.emplace(QPrinter::HighResolution);
    printer->setDocName(QStringLiteral("Results"));
    if (!pdfOutput_.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfOutput_);
    } else if (!AskPrinter(*printer)) {
        return;
    }

    QPainter painter;
    if (!painter.begin(&*printer))
        throw Exception("Der Druckauftrag konnte nicht gestartet werden.");
    painter.setFont(PrinterFont(font));
    painter.setPen(Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    const int pageHeight = printer->height();

    // One printed line per text line; a final line end ends the last line and
    // starts no further one.
    QStringList lines = ToQt(text).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    int y = 0;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (y > 0 && y + metrics.height() > pageHeight) {
            if (!printer->newPage()) {
                painter.end();
                throw Exception("Beim Drucken ist ein Fehler aufgetreten.");
            }
            y = 0;
        }
        painter.drawText(0, y + metrics.ascent(), line);
        y += metrics.lineSpacing();
    }
    if (renderer)
        PrintPicture(*printer, painter, *renderer, y + metrics.lineSpacing());
    if (!painter.end() || printer->printerState() == QPrinter::Error)
        throw Exception("Beim Drucken ist ein Fehler aufgetreten.");
}

} // namespace platform
