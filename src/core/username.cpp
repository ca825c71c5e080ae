/*
 * Brings user names into one form and decides whether a name may be used, returning the first
 * objection as a message to show. userNameRefusal does not normalise by itself, so callers pass it
 * what normalizedUserName returned. Its length check follows the walk over the characters, which
 * does the counting.
 */
#include "core/username.h"

#include <QStringView>

namespace vetrel {

namespace {

bool isZeroWidth(char32_t c)
{
    // Most are format characters already; U+180E was a blank once.
    return c == 0x180E || (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF;
}

bool isRefusedCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return isZeroWidth(c);
    }
}

} // namespace

QString normalizedUserName(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C);
}

std::optional<QString> userNameRefusal(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("用户名不能为空，请输入正确的用户名！");
    if (name.front().isSpace() || name.back().isSpace() || name.front() == QLatin1Char('.') ||
        name.back() == QLatin1Char('.'))
        return QStringLiteral("用户名的首尾不能是空格或“.”，请重新输入！");
    for (const QChar c : name) {
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            return QStringLiteral("用户名中不能含有 / \\ : * ? \" < > | 这些字符，请重新输入！");
    }
    // Counts code points: a surrogate pair takes two QChars, so the inner ++i skips its second
    // half while length grows by one.
    qsizetype length = 0;
    for (qsizetype i = 0; i < name.size(); ++i, ++length) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            if (isRefusedCharacter(QChar::surrogateToUcs4(c, name[i + 1])))
                return QStringLiteral("用户名中不能含有控制字符或不可见的字符，请重新输入！");
            ++i;
            continue;
        }
        // Has to precede the category test, which refuses surrogates too but with the message for
        // invisible characters.
        if (c.isSurrogate())
            return QStringLiteral("用户名中有不完整的字符，请重新输入！");
        if (isRefusedCharacter(c.unicode()))
            return QStringLiteral("用户名中不能含有控制字符或不可见的字符，请重新输入！");
    }
    if (length > MaxUserNameLength)
        return QStringLiteral("用户名不能超过%1个字符，请重新输入！").arg(MaxUserNameLength);
    // Compared in lower case, since Data and data are one folder on a file system that ignores
    // case.
    const QString lower = name.toLower();
    if (lower == QLatin1String("excel.bz") || lower == QLatin1String("data") || lower == QLatin1String("txt") ||
        lower.endsWith(QLatin1String(".set")))
        return QStringLiteral("“%1”是程序目录中已有的文件或文件夹名，不能用作用户名，请重新输入！").arg(name);
    return std::nullopt;
}

} // namespace vetrel
