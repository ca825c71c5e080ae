#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>

namespace vetrel::cli {

// The fields of one JSON object, in the order they are written.
using JsonFields = QList<std::pair<QString, QJsonValue>>;

// Data on standard output, messages on standard error, both UTF-8. Data
// lines are flushed at once, so that a reader of a pipe sees every reading
// as it comes.
class Console {
public:
    Console(bool quiet, bool json) : m_quiet(quiet), m_json(json) {}

    bool quiet() const { return m_quiet; }
    bool json() const { return m_json; }

    // A line of data.
    void data(const QString &line) const;
    // One JSON object as one line of data, its fields in the order given.
    void data(const JsonFields &fields) const;
    // What the program is doing; --quiet silences it.
    void note(const QString &line) const;
    // What went wrong; always shown.
    void error(const QString &line) const;

    // Raw text on standard error, for the progress bar.
    static void progress(const QString &text);
    static bool errorIsTerminal();

private:
    bool m_quiet = false;
    bool m_json = false;
};

} // namespace vetrel::cli
