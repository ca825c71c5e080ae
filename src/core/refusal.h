#pragma once

#include <QString>

namespace vetrel {

// A command refused before anything is sent: the message box to show.
struct Refusal {
    QString text;
    QString title = QStringLiteral("系统提示");

    friend bool operator==(const Refusal &, const Refusal &) = default;
};

} // namespace vetrel
