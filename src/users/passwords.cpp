/*
 * Turns passwords into salted Argon2id text and checks typed passwords against stored fields.
 * passwordMatches() picks the check from the field's form: a verifier goes to libsodium, another
 * scheme is refused, and the rest is compared as text. Both making and checking hash the UTF-8
 * bytes, so the two must keep the same encoding.
 */
#include "users/passwords.h"

#include <sodium.h>

#include <cstring>

namespace vetrel {

HashLimits HashLimits::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashLimits HashLimits::fastest()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

bool cryptoReady()
{
    // sodium_init is safe to call again; 1 means it already ran.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool isVerifier(const QString &field)
{
    return field.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

bool hasSchemePrefix(const QString &field)
{
    if (!field.startsWith(QLatin1Char('$')))
        return false;
    // i stops at the first character that cannot belong to a scheme name. "$sb1$x" stops at the
    // second dollar sign with i = 4 and passes; "$$x" stops at i = 1, an empty name, and fails.
    qsizetype i = 1;
    while (i < field.size() && (field[i].isLetterOrNumber() || field[i] == QLatin1Char('-')) &&
           field[i].unicode() < 0x80)
        ++i;
    return i > 1 && i < field.size() && field[i] == QLatin1Char('$');
}

std::optional<QString> makeVerifier(const QString &password, const HashLimits &limits)
{
    if (!cryptoReady())
        return std::nullopt;
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()), limits.operations,
                              limits.memoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    // libsodium ends the text with a zero byte, where fromLatin1() stops.
    return QString::fromLatin1(out);
}

bool passwordMatches(const QString &field, const QString &typed)
{
    const QByteArray bytes = typed.toUtf8();
    if (isVerifier(field)) {
        if (!cryptoReady())
            return false;
        const QByteArray verifier = field.toLatin1();
        // A verifier longer than the scheme allows is damaged, not a match.
        if (verifier.size() >= crypto_pwhash_STRBYTES)
            return false;
        // The zero fill and the size test above ensure the terminating zero that
        // crypto_pwhash_str_verify() needs.
        char str[crypto_pwhash_STRBYTES] = {};
        std::memcpy(str, verifier.constData(), std::size_t(verifier.size()));
        return crypto_pwhash_str_verify(str, bytes.constData(), static_cast<unsigned long long>(bytes.size())) == 0;
    }
    // Without this, typing the sealed text itself would match it.
    if (hasSchemePrefix(field))
        return false;
    return constantTimeEquals(field.toUtf8(), bytes);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (!cryptoReady())
        return false;
    // Comparing fixed-size digests hides the lengths as well.
    unsigned char da[crypto_generichash_BYTES];
    unsigned char db[crypto_generichash_BYTES];
    crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char *>(a.constData()),
                       static_cast<unsigned long long>(a.size()), nullptr, 0);
    crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char *>(b.constData()),
                       static_cast<unsigned long long>(b.size()), nullptr, 0);
    return sodium_memcmp(da, db, sizeof da) == 0;
}

} // namespace vetrel
