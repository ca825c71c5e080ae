#pragma once

#include <QString>
#include <variant>

namespace vetrel {

// A command refused before anything is sent: the message box to show.
struct Refusal {
    QString text;
    QString title = QStringLiteral("系统提示");
    // Which of several inputs it names, for the caller to put the focus
    // there (an enumerator of the caller's); -1 for none.
    int field = -1;

    friend bool operator==(const Refusal &, const Refusal &) = default;
};

// What a box or a request holds after checking: the value, or the refusal
// that ends the command before anything is sent.
template <typename T>
using Checked = std::variant<T, Refusal>;

// The refusal of a checked value; nothing when the value passed.
template <typename T>
const Refusal *refusalOf(const Checked<T> &checked)
{
    return std::get_if<Refusal>(&checked);
}

} // namespace vetrel
