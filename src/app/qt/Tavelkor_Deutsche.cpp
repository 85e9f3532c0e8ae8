// The program's entry point: sets the program-wide strings, creates the
// application and gives it its desktop identity, installs the Qt services,
// creates the worksheet and the hidden results viewer, and runs the event loop.

#include "Application.h"
#include "DecimalSeparator.h"
#include "DesktopIdentity.h"
#include "Metrics_Papers_German.h"
#include "QtServices.h"
#include "Services.h"
#include "TemplateForm.h"
#include "TemplateResults.h"

#include <QLocale>

int main(int argc, char* argv[])
{
    Metrics_Papers_German::InitProgramStrings();

    platform::Application application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    ApplyDesktopIdentity();
    platform::SetDecimalSeparator(QLocale::system().decimalPoint().toStdString());
    platform::QtServices services;
    platform::SetUi(&services);

    TfrmTemplate frmTemplate;  // the main window; its set-up loads the data file
    TfrmTemplateResults frmTemplateResults;
    frmTemplate.SetResultsWindow(&frmTemplateResults);
    frmTemplateResults.SetWorksheet(&frmTemplate);
    const auto quit = [] { QCoreApplication::exit(0); };
    QObject::connect(&frmTemplate, &TfrmTemplate::quitRequested, &application, quit);
    QObject::connect(&frmTemplateResults, &TfrmTemplateResults::quitRequested, &application, quit);

    frmTemplate.show();
    const int result = application.exec();
    platform::SetUi(nullptr);
    return result;
}
