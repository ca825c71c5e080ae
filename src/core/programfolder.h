#pragma once

#include <QDir>
#include <QString>

namespace vetrel {

// Where the settings files and exports live.
//
// --dir wins. Else the executable's folder when it holds the settings files
// (a build tree, a folder copied whole), as always. Else, when the
// executable lies in an installation (its ../share/vetrel holds the shipped
// settings), the user's own folder $XDG_DATA_HOME/vetrel
// (~/.local/share/vetrel), made on the first start as a copy of the shipped
// one: /usr/bin is no place to save settings, even for root. Else the
// executable's folder, whose missing files the start-up then names.
struct ProgramFolder {
    QDir dir;
    // Empty, or why the user's folder could not be made (dir then names it
    // all the same, and reading its settings fails).
    QString error;
};

ProgramFolder chooseProgramFolder(const QString &dirOption, const QString &executableDir);

// The shipped settings of an installation, relative to its executable's
// folder: <prefix>/bin/vetrel and <prefix>/share/vetrel.
QString shippedSettingsDir(const QString &executableDir);

// $XDG_DATA_HOME/vetrel, or ~/.local/share/vetrel when the variable is unset
// or not an absolute path.
QString userProgramDir();

} // namespace vetrel
