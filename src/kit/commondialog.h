// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file-dialog seam CommonDialog1: the settings of the original common dialog, and the name
// the operator chose. The program shows real QFileDialog windows; tests answer it.

#include <QObject>
#include <QString>
#include <QStringList>

namespace kit {

class CommonDialog : public QObject {
    Q_OBJECT
public:
    static constexpr int OverwritePrompt = 0x2;      // ask before replacing an existing file
    static constexpr int HideReadOnly = 0x4;
    static constexpr int NoChangeDir = 0x8;
    static constexpr int AllowMultiselect = 0x200;   // ShowOpen: FileNames may hold several
    static constexpr int PathMustExist = 0x800;
    static constexpr int FileMustExist = 0x1000;

    explicit CommonDialog(QObject *parent = nullptr) : QObject(parent)
    {
        setObjectName(QStringLiteral("CommonDialog1"));
    }

    QString InitDir;
    int Flags = 0;
    // "name|pattern|name|pattern", as the original control takes it.
    QString Filter;
    QString DialogTitle;
    bool CancelError = false;
    QString FileName;
    // Every name the operator chose (FileName is the first); one with AllowMultiselect unset.
    QStringList FileNames;

    // Both return false when the operator cancels; FileName then keeps no new name.
    virtual bool ShowOpen() = 0;
    virtual bool ShowSave() = 0;
};

} // namespace kit
