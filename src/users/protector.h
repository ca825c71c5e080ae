#pragma once

#include <QString>
#include <optional>

namespace vetrel {

// Protects the remembered password so that only the same user on the same
// machine reads it back. Linux has no per-user data protection call, so
// this keeps a random secret key in the user's configuration folder,
// readable by that user only, and seals the password with a key derived
// from it, the machine id and the user id (libsodium secretbox: XSalsa20
// with a Poly1305 tag, so a changed text fails instead of yielding garbage).
class PasswordProtector {
public:
    // keyFolder holds the secret key file; tests pass a temporary folder.
    explicit PasswordProtector(QString keyFolder = defaultKeyFolder(), QString machineIdFile = QString());

    // The user's configuration folder for the program, ~/.config/vetrel.
    static QString defaultKeyFolder();
    QString keyFile() const;

    struct Sealed {
        QString text;  // "$sb1$" and unpadded URL-safe Base64: no quotes or commas
        QString error; // empty when sealed
    };
    // Creates the key when it is missing, or replaces one that others could
    // read or that is damaged.
    Sealed protect(const QString &password) const;

    // The password a stored field stands for. A protected field is opened;
    // any other field is a password written in the clear by an earlier
    // installation and comes back as it is. Nothing when a protected field
    // cannot be opened here (another machine, user or key, or altered).
    std::optional<QString> reveal(const QString &field) const;

    static bool isProtected(const QString &field);

private:
    QString m_keyFolder;
    QString m_machineIdFile; // empty: /etc/machine-id, else D-Bus's copy
};

} // namespace vetrel
