#pragma once

#include "link/commandlink.h"

#include <QColor>
#include <QStackedWidget>

class QLabel;

namespace vetrel {

// Three status lamps on one spot; exactly one is visible, the one last
// brought to the front.
class LampStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit LampStack(QWidget *parent = nullptr);
    // Follows the lamp the link shows, and shows the fault lamp for a reply
    // that failed its checks.
    void follow(CommandLink &link);
    void bringToFront(Lamp lamp);
    Lamp front() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_lamps[3];
    QColor m_colours[3];
    bool m_painted = false;
    bool m_replyFailed = false;
    Lamp m_asked = Lamp::Connected; // the lamp the link last showed
};

} // namespace vetrel
