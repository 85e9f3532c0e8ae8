#pragma once
// The platform services on Qt: message boxes, beep, error box, save dialog, and
// printing through the system's print dialog.

#include "Services.h"

#include <QFont>
#include <QString>

namespace platform {

// A fixed-pitch family on any machine: `preferred` (or what fontconfig holds in
// its place) when that is fixed-pitch, else the system's fixed font when it is,
// else the first installed of the usual fixed-pitch families, else any.
QString FixedPitchFamily(const QString& preferred);

// That family at the given pixel size.
QFont FixedPitchFont(const QString& preferred, int pixelSize);

class QtServices : public Services {
public:
    using Services::Confirm;
    void Beep() override;
    void ShowWarning(const std::string& text) override;
    bool Confirm(const std::string& text, Answer defaultAnswer) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> AskSaveFileName(const std::string& proposedName,
                                               const std::string& filter) override;
    void PrintText(const std::string& text, const PrintFont& font, const std::string& picture = {}) override;

    // Print jobs go into this PDF file, without the print dialog, while it is not
    // empty (for tests).
    void SetPdfOutput(const QString& fileName) { pdfOutput_ = fileName; }

private:
    QString pdfOutput_;
};

} // namespace platform
