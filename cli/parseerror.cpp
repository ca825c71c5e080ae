/*
 * Recognises the English texts of command line parse errors by regular expression and rebuilds
 * them in Chinese around the captured names and values. Leftover arguments are looked for first,
 * whatever the error's name; after that the name picks the branch whose patterns are tried. A
 * validation error is split into option and detail, and the detail goes through a second set of
 * patterns. Nothing is kept between calls.
 */
#include "cli/parseerror.h"

#include <QRegularExpression>

namespace vetrel::cli {

namespace {

// Unknown options first, then stray arguments, each listed once.
QString extrasText(const QStringList &extras)
{
    QStringList options;
    QStringList others;
    // A lone dash has no option name after it, so it counts as a stray argument; --bogus and -x go
    // to the options.
    for (const QString &arg : extras)
        (arg.startsWith(QLatin1Char('-')) && arg.size() > 1 ? options : others) << arg;
    QStringList parts;
    if (!options.isEmpty())
        parts << QStringLiteral("未知选项：%1").arg(options.join(QLatin1Char(' ')));
    if (!others.isEmpty())
        parts << QStringLiteral("多余的参数：%1").arg(others.join(QLatin1Char(' ')));
    return parts.join(QStringLiteral("；"));
}

// The whole text has to fit, since the anchors are added here. They go around the pattern without
// a group, so an alternation needs its own, as in (?:was|were). The dot also takes line breaks, so
// that a value or path holding one still matches.
QRegularExpressionMatch match(const QString &pattern, const QString &text)
{
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(text);
}

// The text a validator gave after "OPTION: ".
QString validationText(const QString &detail)
{
    // One arg call with all three values fills the places in a single pass, so a %2 inside the
    // typed value stays plain text.
    if (const auto m = match(QStringLiteral("Value (.*) not in range (\\S+) to (\\S+)"), detail); m.hasMatch())
        return QStringLiteral("值 %1 不在 %2 到 %3 之间").arg(m.captured(1), m.captured(2), m.captured(3));
    // The set arrives as one capture: for 7 not in {1,2,3} it is 1,2,3 and is shown as 1、2、3.
    if (const auto m = match(QStringLiteral("(.*) not in \\{(.*)\\}"), detail); m.hasMatch())
        return QStringLiteral("值 %1 不是 %2 之一")
            .arg(m.captured(1), m.captured(2).replace(QLatin1Char(','), QStringLiteral("、")));
    if (const auto m = match(QStringLiteral("Directory does not exist: (.*)"), detail); m.hasMatch())
        return QStringLiteral("文件夹不存在：%1").arg(m.captured(1));
    if (const auto m = match(QStringLiteral("Path is not a directory: (.*)"), detail); m.hasMatch())
        return QStringLiteral("不是文件夹：%1").arg(m.captured(1));
    if (const auto m = match(QStringLiteral("File does not exist: (.*)"), detail); m.hasMatch())
        return QStringLiteral("文件不存在：%1").arg(m.captured(1));
    if (const auto m = match(QStringLiteral("File is actually a directory: (.*)"), detail); m.hasMatch())
        return QStringLiteral("这是文件夹，不是文件：%1").arg(m.captured(1));
    return detail; // the project's own checks speak Chinese already
}

} // namespace

QString parseErrorText(const QString &name, const QString &what, const QStringList &unparsed)
{
    // Told by its text alone: a subcommand's extras carry the subcommand's
    // name instead of the class name.
    if (const auto m = match(QStringLiteral("The following arguments? (?:was|were) not expected: (.*)"), what);
        m.hasMatch())
        return extrasText(m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (name == QLatin1String("RequiredError")) {
        if (what.startsWith(QLatin1String("A subcommand is required")) ||
            what.startsWith(QLatin1String("Requires at least"))) {
            // CLI11 says the same for a misspelt subcommand and for none.
            if (!unparsed.isEmpty()) {
                const QString &first = unparsed.first();
                return first.startsWith(QLatin1Char('-')) ? QStringLiteral("未知选项：%1").arg(first)
                                                          : QStringLiteral("未知子命令：%1").arg(first);
            }
            return QStringLiteral("缺少子命令");
        }
        if (const auto m = match(QStringLiteral("(\\S+) is required"), what); m.hasMatch())
            return QStringLiteral("缺少 %1").arg(m.captured(1));
    }
    if (name == QLatin1String("ExcludesError")) {
        if (const auto m = match(QStringLiteral("(\\S+) excludes (\\S+)"), what); m.hasMatch())
            return QStringLiteral("%1 与 %2 不可同用").arg(m.captured(1), m.captured(2));
    }
    if (name == QLatin1String("RequiresError")) {
        if (const auto m = match(QStringLiteral("(\\S+) requires (\\S+)"), what); m.hasMatch())
            return QStringLiteral("%1 需要与 %2 同用").arg(m.captured(1), m.captured(2));
    }
    if (name == QLatin1String("ArgumentMismatch")) {
        // Has to come before the looser pattern below, which fits this text too: --out: 1 required
        // TEXT missing gives “--out 缺少值”, not the message about a wrong number of values.
        if (const auto m = match(QStringLiteral("(\\S+): \\d+ required \\S+ missing"), what); m.hasMatch())
            return QStringLiteral("%1 缺少值").arg(m.captured(1));
        if (const auto m = match(QStringLiteral("(\\S+): .*"), what); m.hasMatch())
            return QStringLiteral("%1 的值个数不对").arg(m.captured(1));
    }
    if (name == QLatin1String("ConversionError")) {
        if (const auto m = match(QStringLiteral("Could not convert: (\\S+) = (.*)"), what); m.hasMatch())
            return QStringLiteral("%1：无法识别的值 %2").arg(m.captured(1), m.captured(2));
        if (const auto m = match(QStringLiteral("(\\S+): Failed to convert (.*)"), what); m.hasMatch())
            return QStringLiteral("%1：无法识别的值").arg(m.captured(1));
    }
    if (name == QLatin1String("ValidationError")) {
        // The name can hold no colon or space, so the text is split at its first colon: --in: File
        // does not exist: a.bin gives --in and the detail File does not exist: a.bin, which
        // validationText then translates.
        if (const auto m = match(QStringLiteral("(-*[^:\\s]+): (.*)"), what); m.hasMatch())
            return QStringLiteral("%1：%2").arg(m.captured(1), validationText(m.captured(2)));
    }
    return what;
}

} // namespace vetrel::cli
