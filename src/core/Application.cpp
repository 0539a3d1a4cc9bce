#include "Application.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Application {

QString folder()
{
    return QCoreApplication::applicationDirPath();
}

QString fileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

} // namespace Application
