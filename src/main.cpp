#include "Program.h"
#include "SingleInstance.h"
#include "TrayIcon.h"
#include "frmKorvelle.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quen Korvelle"));
    QApplication::setWindowIcon(programIcon());
    // The program lives hidden; it ends when its main window unloads.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    switch (instance.start()) {
    case SingleInstance::Start::First:
        break;
    case SingleInstance::Start::Handed:
        return 0;
    case SingleInstance::Start::NoAnswer:
        return 1;
    }

    ProgramSeams seams;
    // Only tests set this: it points the program at a mail server of their
    // own on a free port, as 110 is rarely free on a test machine.
    bool portGiven = false;
    const int port = qEnvironmentVariableIntValue("KORVELLE_POP3_PORT", &portGiven);
    if (portGiven && port > 0 && port <= 65535)
        seams.mailPort = quint16(port);

    Program program(seams);
    // Another start is answered as a double-click on the icon would be.
    QObject::connect(&instance, &SingleInstance::showRequested, &program, &Program::ProcMsg);
    QObject::connect(&program.mainWindow(), &frmKorvelle::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    program.Main();
    if (program.mainWindow().isUnloaded())
        return 0;
    return app.exec();
}
