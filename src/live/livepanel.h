#pragma once

#include "live/livereading.h"
#include "ui/panelcontext.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimer;

namespace vetrel {

class LampStack;
class LiveTrendData;
class LiveTrendView;

inline constexpr int LiveBoxCount = 32;

// Live polling: the Modbus request boxes, one-shot and cyclic reads, and the
// reply handler that fills the live-value boxes.
class LivePanel : public QObject {
    Q_OBJECT
public:
    // The counter shows 65536 once, then starts again from 1.
    static constexpr int CounterLimit = 65535;

    // Builds the four frames of the data-query tab; the window lays them out.
    LivePanel(PanelContext &context, QWidget *parent);

    QGroupBox *modbusFrame() const { return m_modbusFrame; } // Frame10 "MODBUS设置"
    QGroupBox *singleFrame() const { return m_singleFrame; } // Frame11 "单模块操作"
    QGroupBox *statusFrame() const { return m_statusFrame; } // Frame6 "运行状态指示"
    QGroupBox *valuesFrame() const { return m_valuesFrame; } // Frame2 "温度数据"
    QTabWidget *valueTabs() const { return m_valueTabs; }    // SSTab3
    LampStack *lamps() const { return m_lamps; }
    LiveTrendData &trend() const { return *m_trend; }
    LiveTrendView *trendView() const { return m_trendView; }
    QLineEdit *value(int i) const { return m_values[std::size_t(i)]; }
    QLabel *counter() const { return m_lblCounter; }

    // Start-up: shows the value sets 0 .. count - 1 (at most 32), hides the
    // others.
    void showSets(int count);

    // Builds, shows and sends the live read; with the port closed it says so
    // and suspends the cyclic read until a port is chosen.
    void ReadModule(std::uint8_t station, std::uint8_t function, std::uint8_t start, std::uint8_t count);

private:
    void readLiveOnce();
    void startTimedReading();
    void stopTimedReading();
    void readLiveOnTimer();
    void liveReply(const QByteArray &rxBytes);

    // The four request bytes from their boxes; nothing (and the reason in
    // message) when one is not a byte.
    std::optional<LiveRequest> requestFromBoxes(QString &message) const;
    void notice(const QString &text);

    void buildRequestFrames();
    void buildStatusFrame();
    void buildValuesFrame();
    void markValuesStale();
    // Black on white for a box the last read filled, grey for one it did
    // not ask for.
    static void showAsRequested(QLineEdit *box, bool requested);

    PanelContext &m_context;
    QGroupBox *m_modbusFrame = nullptr;
    QGroupBox *m_singleFrame = nullptr;
    QGroupBox *m_statusFrame = nullptr;
    QGroupBox *m_valuesFrame = nullptr;
    QTabWidget *m_valueTabs = nullptr;
    LampStack *m_lamps = nullptr;
    LiveTrendData *m_trend = nullptr;
    LiveTrendView *m_trendView = nullptr;
    QLabel *m_lblCounter = nullptr;
    std::array<QLineEdit *, LiveBoxCount> m_values{};
    std::array<QWidget *, LiveBoxCount * 3> m_sets{};
    QLineEdit *m_txtStationID = nullptr;
    QLineEdit *m_txtStartID = nullptr;
    QLineEdit *m_txtFunID = nullptr;
    QLineEdit *m_txtDataLength = nullptr;
    QLineEdit *m_txtTimerSet = nullptr;
    QTimer *m_timer2 = nullptr;
    // Station of the request last sent: its reply's values are placed from
    // that station's boxes, even when the box was edited before it came.
    int m_sentStation = 0;
    // A modal message runs the event loop, so Timer2 keeps ticking under it;
    // those ticks must neither send nor open a second box.
    bool m_messageOpen = false;
};

} // namespace vetrel
