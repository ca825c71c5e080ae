// Random page views through the record decoder, and each decode on through
// everything that reads one: the plot lines, the CSV text and the workbook.
// Besides crashes and sanitizer reports, a broken invariant of the results
// (tables sized to the records, entries inside their table, ascending plot
// keys) aborts the run.
//
// The decode's settings and the choice of form come from the input's last
// bytes (as FuzzedDataProvider takes integers); the rest becomes the page
// view either as raw text (Latin-1; the seeds are page views so) or as
// tokens drawn from it, mostly two hex digits and a blank, with markers,
// page-join tokens of four digits, stray blanks, line ends, non-hex tokens
// and wide characters mixed in.

#include "processing/recordcurves.h"
#include "processing/recorddecoder.h"
#include "processing/recordexport.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

using namespace vetrel;

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz: broken invariant: %s\n", what);
        std::abort();
    }
}

const char Hex[] = "0123456789ABCDEF";

void appendHex(QString &view, std::uint8_t byte, bool lower = false)
{
    const char high = Hex[byte >> 4];
    view += QLatin1Char(lower ? char(std::tolower(high)) : high);
    view += QLatin1Char(Hex[byte & 15]);
}

QString tokens(FuzzedDataProvider &in)
{
    QString view;
    while (in.remaining_bytes() > 0) {
        const auto kind = in.ConsumeIntegralInRange<int>(0, 31);
        const auto byte = in.ConsumeIntegral<std::uint8_t>();
        switch (kind) {
        case 0: view += QStringLiteral("40 54 "); break;
        case 1: { // a page join: the byte after a page fused with the next one's first
            const auto after = in.ConsumeIntegral<std::uint8_t>();
            appendHex(view, after);
            [[fallthrough]];
        }
        default:
            appendHex(view, byte);
            view += QLatin1Char(' ');
            break;
        case 4: // lower-case digits, a token without its blank
            appendHex(view, byte, true);
            break;
        case 5: // blanks, tabs and line ends
            view += QString(QLatin1String(" \t\r\n  ").mid(byte % 6, 1 + byte % 3));
            break;
        case 6: // a token that is no hex at all, or a wide character
            view += byte < 128 ? QString(QLatin1Char(char(byte))) : QString(QChar(0x4E00 + byte));
            break;
        case 7: // the reply's line end fused into one token
            view += QStringLiteral("0D0A ");
            break;
        }
    }
    return view;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool raw = in.ConsumeBool();
    DecodeInput input;
    input.recordBound = in.ConsumeIntegralInRange<int>(-2, 300);
    input.maxSensors = in.ConsumeIntegralInRange<int>(-2, 300);
    input.today = QDate(in.ConsumeIntegralInRange<int>(1990, 2100), in.ConsumeIntegralInRange<int>(1, 12),
                        in.ConsumeIntegralInRange<int>(1, 28));
    if (raw) {
        const std::string text = in.ConsumeRemainingBytesAsString();
        input.pageView = QString::fromLatin1(text.data(), qsizetype(text.size()));
    } else {
        input.pageView = tokens(in);
    }

    const DecodeResult d = decodeRecords(input);
    if (d.emptyView)
        return 0;
    check(d.records.size() == d.recordCount, "one record per record found");
    check(d.recordTexts.size() == d.recordCount + 1, "recordTexts 0 to recordCount");
    const int rows = std::max(std::clamp(input.maxSensors, -1, 255), d.maxEntries()) + 1;
    check(d.recordValues.size() == rows, "recordValues 0 to maxSensors or the most entries a record held");
    for (const auto &row : d.recordValues)
        check(row.size() == d.recordCount + 1, "recordValues rows 0 to recordCount");
    int entries = 0;
    for (int i = 1; i <= d.recordCount; ++i) {
        const DecodedRecord &r = d.records[i - 1];
        check(r.firstEntry >= 0 && r.entryCount >= 0 && r.firstEntry + r.entryCount <= d.entries.size(),
              "entries inside their table");
        check(r.entryCount <= rows, "no more entries than the table holds");
        check(r.entryCount <= r.sensorCount, "no more entries than the record says it holds");
        check(r.status == RecordStatus::Decoded || r.status == RecordStatus::NotReached, "found records only");
        check(r.status == RecordStatus::Decoded || r.entryCount == 0, "entries only for decoded records");
        check(d.recordTexts[i] == r.timeText, "recordTexts hold the time texts");
        if (input.recordBound > 0 && i > input.recordBound)
            check(r.status == RecordStatus::NotReached, "the device's count ends the decode");
        entries += r.entryCount;
        for (int j = 0; j < r.entryCount; ++j)
            check(d.recordValues[j][i - 1] == d.entries[r.firstEntry + j].value, "the tables hold the entries");
    }
    check(entries == d.entries.size(), "every entry belongs to one record");

    QStringList serials(65); // sensorSerials 0 to 64
    serials[1] = QStringLiteral("28 FF 4B 1A 05 00 00 C3");
    const RecordCurves curves = makeRecordCurves(d, serials);
    for (qsizetype k = 1; k < curves.keys.size(); ++k)
        check(curves.keys[k - 1] <= curves.keys[k], "plot keys ascending");
    for (const RecordCurves::Curve &c : curves.curves)
        check(c.values.size() == curves.keys.size(), "a value or a gap per key");

    check(recordCsv(d, input.maxSensors, serials).startsWith("\xEF\xBB\xBF"), "the CSV starts with its BOM");
    if (const auto book = recordWorkbook(d, input.maxSensors, serials))
        check(book->fileBytes().startsWith("\xD0\xCF\x11\xE0"), "the workbook is a compound file");
    return 0;
}
