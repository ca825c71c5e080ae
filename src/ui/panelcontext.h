#pragma once

#include "ui/dialogs.h"
#include "link/settingsfiles.h"
#include "link/commandlink.h"

#include <QDir>
#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace vetrel {

class PageView;

inline constexpr int LiveBoxCount = 32;

// Form-level flags shared between features.
struct SessionState {
    // True after start-up and every port choice or save; false once the
    // live read found the port closed. Gates the cyclic live read.
    bool portReady = false;
    int readingAllRecords = 0;
};

// The shared widgets of the main window that features write to.
struct SharedViews {
    std::array<QLineEdit *, LiveBoxCount> values{};
    QLabel *lblCounter = nullptr;
    QPlainTextEdit *txtSn = nullptr;
    PageView *txtReceive = nullptr;
    QPlainTextEdit *txtHaveDone = nullptr;
    QWidget *PicCounter = nullptr;
    QLabel *Label5_0 = nullptr;
    QLabel *lblCountIC = nullptr;
    QLabel *Label4_3 = nullptr;
    QLabel *Label6 = nullptr;
};

// What a feature panel may reach besides its own controls.
struct PanelContext {
    CommandLink &link;
    Dialogs &dialogs;
    Clock &clock;
    const StartupSettings &settings;
    QDir programDir;
    SessionState &session;
    SharedViews &views;
};

} // namespace vetrel
