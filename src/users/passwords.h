#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>

namespace vetrel {

// Work and memory of one Argon2id hash. The program uses interactive();
// tests may pass fastest() so that a table of cases runs in milliseconds.
struct HashLimits {
    unsigned long long operations;
    std::size_t memoryBytes;

    static HashLimits interactive();
    static HashLimits fastest();
};

// True when libsodium is usable; every function below calls it first.
bool cryptoReady();

// A verifier is the text form of an Argon2id hash, "$argon2id$v=19$m=...".
// It holds no double quote; its commas stay inside the record's quotes.
bool isVerifier(const QString &field);
// A field of the form "$scheme$...": a hash or sealed text of some scheme,
// never a password in the clear.
bool hasSchemePrefix(const QString &field);

// A new salted verifier of password; nothing when hashing failed (out of
// memory).
std::optional<QString> makeVerifier(const QString &password, const HashLimits &limits);

// Whether typed is the password of a login.set field: a verifier is
// checked by Argon2id, a field of another scheme matches nothing, and any
// other field is a password written in the clear by an earlier installation
// and compared as text, exactly and in constant time.
bool passwordMatches(const QString &field, const QString &typed);

// Equality whose duration depends on neither the contents nor where they
// first differ, nor on their lengths.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace vetrel
