#pragma once

#include <QString>
#include <optional>

namespace vetrel {

inline constexpr int MaxUserNameLength = 100; // characters (code points)

// The one rule for user names, kept by adding an account, by the login and
// by the export, which names a folder after the user. A name is taken in
// its NFC form.
QString normalizedUserName(const QString &name);

// Why name (already normalised) cannot be a user name: empty; a folder
// separator or one of : * ? " < > |; a control, format, zero-width, line
// or paragraph separator character; a lone surrogate; a blank or dot at
// either end; more than MaxUserNameLength characters; or a name the
// program folder uses itself (excel.bz, data, txt, a name ending in .set,
// in any letter case). Nothing when it can be one.
std::optional<QString> userNameRefusal(const QString &name);

} // namespace vetrel
