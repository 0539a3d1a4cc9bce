#include "Program.h"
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

    Program program;
    QObject::connect(&program.mainWindow(), &frmKorvelle::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    program.Main();
    if (program.mainWindow().isUnloaded())
        return 0;
    return app.exec();
}
