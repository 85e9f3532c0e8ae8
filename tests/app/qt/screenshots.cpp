// Takes pictures of the two windows with real content: the worksheet with 100,
// 15, 20 and 70 typed, and the results window after "Berechnen", with the
// report's picture beside its text; and, when a third name is given, saves that
// picture as the window shows it (SVG).
//   tavelkor_screenshots WORKSHEET.png RESULTS.png [PICTURE.svg]
// Run on a display, for instance: xvfb-run -a -s "-screen 0 1280x1024x24" ...

#include "Application.h"
#include "DecimalSeparator.h"
#include "Metrics_Papers_German.h"
#include "QtServices.h"
#include "TemplateForm.h"
#include "Files.h"
#include "TemplateResults.h"

#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSvgWidget>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: tavelkor_screenshots WORKSHEET.png RESULTS.png [PICTURE.svg]\n";
        return 2;
    }
    const QString worksheetPicture = QString::fromLocal8Bit(argv[1]);
    const QString resultsPicture = QString::fromLocal8Bit(argv[2]);

    Metrics_Papers_German::InitProgramStrings();
    platform::Application application(argc, argv);
    platform::SetDecimalSeparator(QLocale::system().decimalPoint().toStdString());
    platform::QtServices services;
    platform::SetUi(&services);

    QTemporaryDir dir;  // the data file goes here, not beside the program
    TfrmTemplate frmTemplate(dir.filePath(QStringLiteral("tavelkor.txt")).toStdString());
    TfrmTemplateResults frmTemplateResults;
    frmTemplate.SetResultsWindow(&frmTemplateResults);
    frmTemplateResults.SetWorksheet(&frmTemplate);
    frmTemplate.show();
    if (!QTest::qWaitForWindowExposed(&frmTemplate))
        return 1;

    const char* values[] = {"100", "15", "20", "70"};
    for (int k = 0; k < 4; ++k)
        QTest::keyClicks(frmTemplate.txtInputs[k], QString::fromLatin1(values[k]));
    frmTemplate.txtInputs[3]->setFocus();
    QTest::qWait(200);
    bool ok = frmTemplate.grab().save(worksheetPicture);

    QTest::mouseClick(frmTemplate.cmdCompute, Qt::LeftButton);
    if (!QTest::qWaitForWindowExposed(&frmTemplateResults))
        return 1;
    if (!QTest::qWaitFor([&] { return frmTemplateResults.imgPicture->isVisible(); }))
        return 1;
    QTest::qWait(200);
    ok = frmTemplateResults.grab().save(resultsPicture) && ok;
    if (argc == 4)
        platform::WriteFileAtomically(argv[3], frmTemplateResults.Picture());
    platform::SetUi(nullptr);
    return ok ? 0 : 1;
}
