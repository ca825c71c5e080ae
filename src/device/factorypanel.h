#pragma once

#include "device/factoryframes.h"
#include "ui/panelcontext.h"

#include <QObject>
#include <array>

class QGroupBox;
class QLineEdit;

namespace vetrel {

// "仪器出厂设置": the factory date and number. Hidden in the shipped layout;
// the service layout shows it.
class FactoryPanel : public QObject {
    Q_OBJECT
public:
    // Builds its frame fraProductInfo, hidden; the window lays it out.
    FactoryPanel(PanelContext &context, QWidget *parent);
    QGroupBox *frame() const { return m_frame; }

private:
    void readFactoryInfo();
    void writeFactoryInfo();
    void fillTodayAsFactoryDate();
    void factoryReply(const QByteArray &rxBytes);
    void showTexts(const FactoryTexts &texts);

    PanelContext &m_context;
    QGroupBox *m_frame = nullptr;
    std::array<QLineEdit *, FactoryBoxCount> m_txtProductTime{};
};

} // namespace vetrel
