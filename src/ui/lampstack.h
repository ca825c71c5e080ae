#pragma once

#include "link/commandlink.h"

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

private:
    QLabel *m_lamps[3];
    bool m_replyFailed = false;
    Lamp m_asked = Lamp::Connected; // the lamp the link last showed
};

} // namespace vetrel
