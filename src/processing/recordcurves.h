#pragma once

#include "processing/recorddecoder.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace vetrel {

// The decoded records as lines of a plot: one per sensor against the record
// time, built from the decoder's records (never from the record view text).
struct RecordCurves {
    struct Curve {
        QString name;           // "N#传感器", with the serial number where known
        QVector<double> values; // degrees; NaN where there is no reading
    };

    // Modes 2 and 3 carry a date; modes 0 and 1 only a time of day.
    bool dated = false;
    // Shared by every curve, ascending. The recorder's wall-clock time as
    // seconds since 1970 read as UTC (the recorder knows no time zone, and
    // UTC has no daylight-saving holes). Times of day count from 1 January
    // 2000, a day further on wherever the clock steps back (past midnight).
    QVector<double> keys;
    QVector<Curve> curves;

    // The QDateTime format of the time axis labels.
    QString tickFormat() const;
};

// Records without a readable time stamp have no place on the axis and are
// left out. A memory that holds both kinds of record draws the kind most of
// its records are (dated ones on a tie). A sensor's line has a gap wherever
// it did not answer (0xFFFF) or the record holds no entry for it. The serial
// number in a name is the one mode 3 records carry (the latest), else
// sensorSerials(N).
RecordCurves makeRecordCurves(const DecodeResult &decoded, const QStringList &sensorSerials);

} // namespace vetrel
