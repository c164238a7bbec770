#include "app/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app {

QString executableFolder()
{
    // applicationFilePath() resolves symlinks on Linux (/proc/self/exe), so a link to the
    // program does not move its settings.
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
}

QString fileInFolder(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

} // namespace app
