#pragma once

#include "core/clock.h"
#include "core/recordmemory.h"
#include "core/settingsfiles.h"
#include "core/sharedstate.h"
#include "link/commandlink.h"
#include "ui/dialogs.h"

#include <QDir>
#include <functional>

class QPlainTextEdit;

namespace vetrel {

class PageView;
class ProgressBox;

// The views that several features write to; the window owns and lays them
// out.
struct SharedViews {
    QPlainTextEdit *txtSn = nullptr;       // observation window
    PageView *txtReceive = nullptr;        // page view: the downloaded memory as hex
    QPlainTextEdit *txtHaveDone = nullptr; // record view
    ProgressBox *progress = nullptr;       // PicCounter and its labels
};

// What a feature panel may reach besides its own controls.
struct PanelContext {
    CommandLink &link;
    Dialogs &dialogs;
    Clock &clock;
    const StartupSettings &settings;
    QDir programDir;
    SessionState &session;
    RecordTable &records;
    RecordMemory &memory; // the downloaded memory; the page view shows it
    SensorSerials &serials;
    CurrentUser &currentUser;
    SharedViews &views;
    // True when somebody is logged in, after offering the login dialog when
    // nobody was; the service panels write only then. Unset: no gate.
    std::function<bool()> requireLogin = {};

    bool loginGranted() const { return !requireLogin || requireLogin(); }
};

} // namespace vetrel
