/*
 * Writes the program's output: data to standard output; notes, errors and progress to standard
 * error. Whole lines are encoded as UTF-8 and flushed by one helper, put(), while progress()
 * writes its text without a line end.
 */
#include "cli/console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>
#include <unistd.h>

namespace vetrel::cli {

namespace {

void put(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void Console::data(const QString &line) const
{
    put(stdout, line);
}

void Console::data(const JsonFields &fields) const
{
    // The object is put together by hand because QJsonObject sorts its keys and would lose the
    // given order.
    QByteArray line = "{";
    for (const auto &[key, value] : fields) {
        if (line.size() > 1)
            line += ',';
        // Each part as Qt writes it: an array of one, without its brackets.
        const QByteArray k = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
        // The text "on" comes out as ["on"], and mid() leaves "on" with its quotes and escapes.
        const QByteArray v = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        line += k.mid(1, k.size() - 2) + ':' + v.mid(1, v.size() - 2);
    }
    line += '}';
    put(stdout, QString::fromUtf8(line));
}

void Console::note(const QString &line) const
{
    if (!m_quiet)
        put(stderr, line);
}

void Console::error(const QString &line) const
{
    put(stderr, QStringLiteral("vetrel-cli: ") + line);
}

void Console::progress(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

bool Console::errorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace vetrel::cli
