#pragma once

#include <QString>
#include <QStringList>

namespace vetrel::cli {

// CLI11's parse error in Chinese, e.g. "未知选项：--bogus", "缺少 --out",
// "--every：值 10 不在 50 到 86400000 之间", "未知子命令：bogus". name is the
// error's name (CLI::Error::get_name), what its English text, and
// unparsed the arguments left over (they tell an unknown subcommand from a
// missing one). A text of no known form is kept as it is.
QString parseErrorText(const QString &name, const QString &what, const QStringList &unparsed);

} // namespace vetrel::cli
