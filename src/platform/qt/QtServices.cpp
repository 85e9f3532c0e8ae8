#include "QtServices.h"

#include "Errors.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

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

QMessageBox::StandardButton RunBox(QMessageBox::Icon icon, const QString& title,
                                   const std::string& text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton)
{
    NormalCursorWhileModal cursor;
    QMessageBox box(icon, title, ToQt(MessageLines(text)), buttons, QApplication::activeWindow());
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QFont PrinterFont(const PrintFont& font)
{
    QFont f = QFontDatabase::families().contains(ToQt(font.family))
                  ? QFont(ToQt(font.family))
                  : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(font.pointSize > 0 ? font.pointSize : 8);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

} // namespace

QFont FixedPitchFont(const QString& family, int pixelSize)
{
    QFont f = QFontDatabase::families().contains(family)
                  ? QFont(family)
                  : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

void QtServices::Beep() { QApplication::beep(); }

void QtServices::ShowWarning(const std::string& text)
{
    RunBox(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtServices::Confirm(const std::string& text)
{
    return RunBox(QMessageBox::Question, QStringLiteral("Confirm"), text,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void QtServices::ShowError(const std::string& text)
{
    RunBox(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<std::string> QtServices::AskSaveFileName(const std::string& proposedName,
                                                       const std::string& filter)
{
    NormalCursorWhileModal cursor;
    const QString name = QFileDialog::getSaveFileName(QApplication::activeWindow(),
                                                      QStringLiteral("Save As"), ToQt(proposedName),
                                                      ToQt(filter), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

void QtServices::PrintText(const std::string& text, const PrintFont& font)
{
    std::optional<QPrinter> printer;
    if (!pdfOutput_.isEmpty()) {
        printer.emplace(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfOutput_);
    } else {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            throw Exception("Es ist kein Drucker eingerichtet. Der Text kann nicht gedruckt werden.");
        printer.emplace(info, QPrinter::HighResolution);
    }
    printer->setDocName(QStringLiteral("Results"));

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
    if (!painter.end() || printer->printerState() == QPrinter::Error)
        throw Exception("Beim Drucken ist ein Fehler aufgetreten.");
}

} // namespace platform
