#include "ui/sim/SimSession.h"

#include "app/SimulationPort.h"
#include "ui/main/CMainDlg.h"
#include "ui/sim/SimKeyboardPanel.h"

namespace keylume::ui {

SimSession::SimSession(SimulationPort& port, OpenWindow open, QObject* parent)
    : QObject(parent), port_(port), open_(std::move(open)) {}

SimSession::~SimSession() = default;

bool SimSession::start() {
    adopt(open_());
    return window_ != nullptr;
}

void SimSession::setPanel(SimKeyboardPanel* panel) {
    panel_ = panel;
    if (!panel_)
        return;
    connect(panel_, &SimKeyboardPanel::keyboardPlugged, this, [this](bool plugged) {
        if (plugged && !window_)
            adopt(open_());
    });
    connect(panel_, &SimKeyboardPanel::closed, this, [this] {
        if (!window_)
            emit programEnded();
    });
}

void SimSession::closeWindow() {
    window_.reset();
}

void SimSession::adopt(std::unique_ptr<CMainDlg> window) {
    window_ = std::move(window);
    if (!window_)
        return;
    // Queued: the window emits it from its own handlers, which must return before it goes.
    connect(window_.get(), &CMainDlg::programEnded, this, &SimSession::windowEnded,
            Qt::QueuedConnection);
    emit windowOpened(window_.get());
}

void SimSession::windowEnded() {
    if (!panel_ || port_.isPlugged()) {
        emit programEnded(); // closed by the user: the program ends
        return;
    }
    // Unplugged: the window goes in order, the panel stays for the keyboard to come back.
    window_.reset();
}

} // namespace keylume::ui
