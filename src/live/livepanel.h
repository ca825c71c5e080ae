#pragma once

#include "ui/panelcontext.h"
#include "live/livereading.h"

#include <QObject>
#include <cstdint>
#include <optional>

class QGroupBox;
class QLineEdit;
class QTimer;

namespace vetrel {

// Live polling: the Modbus request boxes, one-shot and cyclic reads, and the
// reply handler that fills the live-value boxes.
class LivePanel : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 PendingLiveRead = 1;
    // The counter shows 65536 once, then starts again from 1.
    static constexpr int CounterLimit = 65535;

    LivePanel(PanelContext &context, QGroupBox *modbusFrame, QGroupBox *singleFrame);

    // Builds, shows and sends the live read; with the port closed it says so
    // and suspends the cyclic read until a port is chosen.
    void ReadModule(std::uint8_t station, std::uint8_t function, std::uint8_t start, std::uint8_t count);

private:
    void comDoOnce_Click();
    void cmdOneM_Click();
    void cmdStopOnce_Click();
    void Timer2_Timer();
    void liveReply(const QByteArray &rxBytes);

    // The four request bytes from their boxes; nothing (and the reason in
    // message) when one is not a byte.
    std::optional<LiveRequest> requestFromBoxes(QString &message) const;
    void notice(const QString &text);

    PanelContext &m_context;
    QLineEdit *m_txtStationID = nullptr;
    QLineEdit *m_txtStartID = nullptr;
    QLineEdit *m_txtFunID = nullptr;
    QLineEdit *m_txtDataLength = nullptr;
    QLineEdit *m_txtTimerSet = nullptr;
    QTimer *m_timer2 = nullptr;
    // Station of the request last sent, for a reply that arrives after the
    // station box was edited into something that is not a station.
    int m_sentStation = 0;
    // A modal message runs the event loop, so Timer2 keeps ticking under it;
    // those ticks must neither send nor open a second box.
    bool m_messageOpen = false;
};

} // namespace vetrel
