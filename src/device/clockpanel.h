#pragma once

#include "device/clockframes.h"
#include "ui/panelcontext.h"

#include <QObject>
#include <array>
#include <optional>

class QGroupBox;
class QLineEdit;

namespace vetrel {

// The recorder's clock: read, fill from the PC clock, write.
class ClockPanel : public QObject {
    Q_OBJECT
public:
    // Builds its frame "设备时钟"; the window lays it out.
    ClockPanel(PanelContext &context, QWidget *parent);
    QGroupBox *frame() const { return m_frame; }

private:
    void readClock();
    void showComputerTime();
    void writeClock();
    void clockReply(const QByteArray &rxBytes);
    void showTexts(const ClockTexts &texts);
    // The PC's clock in the boxes, as "当前时间" shows it.
    void showComputerClock(const ClockTexts &texts);

    PanelContext &m_context;
    QGroupBox *m_frame = nullptr;
    std::array<QLineEdit *, ClockBoxCount> m_txtTime{};
    // What "当前时间" put in the boxes: while they still show it, "写时钟"
    // writes the time of the moment of writing, not of that click.
    std::optional<ClockTexts> m_shownCurrent;
    // The clock the last read or "当前时间" put in the boxes: the hidden
    // weekday box holds its weekday, as the recorder counts it.
    std::optional<ClockWire> m_weekdayClock;
};

} // namespace vetrel
