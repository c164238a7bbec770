#pragma once
// The folder that holds the program and its settings files. The program uses the folder of its
// resolved executable; tests pass a temporary folder so parallel tests never share files.

#include <QString>

namespace app {

QString executableFolder();
QString fileInFolder(const QString &folder, const QString &name);

} // namespace app
