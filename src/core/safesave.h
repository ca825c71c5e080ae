#pragma once

#include <QByteArray>
#include <QString>

namespace vetrel {

// How a save treats the place it writes to.
struct SaveRules {
    // The program folder. A file inside it is reached without following a
    // symbolic link at any folder level below it, and a link at the file's
    // own name is refused: nothing in the program's own files may send a
    // write elsewhere. Empty: the path is taken as given.
    QString programDir = {};
    // Permission bits the file gets at every save (0600 for the password
    // files). Negative keeps an earlier file's bits, and a new file gets the
    // user's umask.
    int mode = -1;
    // Outside the program folder a link is the user's choice and followed;
    // for a path named on the command line a dangling link, or a link that
    // lies in a folder others may write to (/tmp), is refused instead.
    bool commandLine = false;
};

// Replaces the file at path with content in one step: written to a
// temporary file beside it, every write, the flush and the size on disk
// checked, then renamed over the name. On any failure the earlier file stays
// as it was, the temporary is removed, and the reason comes back ("磁盘空间不足
// (No space left on device)"); an empty string means saved.
QString safeSave(const QString &path, const QByteArray &content, const SaveRules &rules = {});

// Creates folder and the folders above it up to programDir, none of which
// may be a symbolic link. An empty string on success, else the message.
QString makeProgramFolders(const QString &programDir, const QString &folder);

// The reason for a system error code, in words and then the system's text.
QString saveErrorText(int errorCode);

// True when path lies inside folder (or is folder itself) once "." and ".."
// are resolved; neither needs to exist.
bool pathInside(const QString &folder, const QString &path);

} // namespace vetrel
