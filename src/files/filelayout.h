// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program keeps its files. A copied program folder keeps them beside the program:
// the settings files in the folder itself, the serial-number files under its txt/. The folder
// of an installed program (/usr/bin) is no operator's to write, so the installed build keeps
// them in the user's own folders, after the XDG base-directory rules. Every file the program
// opens is named through here, and ofThisBuild() is the one place that picks the layout.

#include <QString>

namespace rtu {

class FileLayout {
public:
    enum class Kind { BesideProgram, PerUser };

    // Beside the working folder; only there so a value can be declared before it is set.
    FileLayout() = default;
    // Beside the program in programFolder (a copied program folder, or a test's temporary
    // one). Not explicit: that folder is all this layout needs.
    FileLayout(const QString &programFolder);

    // Settings in $XDG_CONFIG_HOME/qt6400k, serial-number files in $XDG_DATA_HOME/qt6400k/txt,
    // the readings log in $XDG_DATA_HOME/qt6400k/log, read from the environment now.
    static FileLayout perUser();
    // The layout the build was made for: perUser() with QT6400K_INSTALLED_LAYOUT, else
    // beside the running program.
    static FileLayout ofThisBuild();

    Kind kind() const { return kind_; }
    // comm.set, ModSet.set, login.set, startlogin.set, ports.set and every other settings file.
    QString settingsFolder() const { return settings_; }
    QString settingsPath(const QString &name) const;
    // Where the dialogs for serial-number text files start.
    QString serialsFolder() const { return serials_; }
    // Where the readings log is written.
    QString logFolder() const { return log_; }

    // Makes the per-user folders that are missing: the settings folder with mode 0700 (the
    // accounts and the remembered logins live there), the serial-number and log folders. The
    // beside-program layout makes nothing: the program's folder is there already and txt/ is
    // the operator's to make. False when a folder cannot be made.
    bool makeFolders() const;

private:
    Kind kind_ = Kind::BesideProgram;
    QString settings_;
    QString serials_;
    QString log_;
};

// The folder of the running program's resolved executable.
QString executableFolder();
// The program's folders under the XDG base directories: the variable when it holds an
// absolute path (a relative one is invalid and ignored), else its default under the home
// folder. $XDG_CONFIG_HOME/qt6400k (~/.config/qt6400k), $XDG_DATA_HOME/qt6400k
// (~/.local/share/qt6400k).
QString userConfigFolder();
QString userDataFolder();

} // namespace rtu
