#pragma once
// The main window's life with the simulated keyboard. The panel is the keyboard, not a window
// of the program: unplugging it ends the main window as the real keyboard's removal does (every
// key released, what waits saved), but the panel stays so that the keyboard can be plugged in
// again, which opens the main window anew, as starting the program would. The program ends when
// the main window is closed (the panel goes with it), or when the panel is closed while no main
// window is open.

#include <QObject>

#include <functional>
#include <memory>

namespace keylume {
class SimulationPort;
}

namespace keylume::ui {

class CMainDlg;
class SimKeyboardPanel;

class SimSession : public QObject {
    Q_OBJECT
public:
    // Makes, initialises and shows the main window; null when it ended at once (no keyboard).
    using OpenWindow = std::function<std::unique_ptr<CMainDlg>()>;

    SimSession(SimulationPort& port, OpenWindow open, QObject* parent = nullptr);
    ~SimSession() override;

    // Opens the first main window. False when it ended at once.
    bool start();
    // The panel, made once the first window is up; it must outlive the session's use of it.
    void setPanel(SimKeyboardPanel* panel);

    // The open main window, or null while the keyboard is unplugged.
    CMainDlg* window() const { return window_.get(); }
    // Ends the main window now (the program's end): keys released, settings written.
    void closeWindow();

signals:
    void windowOpened(CMainDlg* window);
    void programEnded();

private:
    void adopt(std::unique_ptr<CMainDlg> window);
    void windowEnded();

    SimulationPort& port_;
    OpenWindow open_;
    std::unique_ptr<CMainDlg> window_;
    SimKeyboardPanel* panel_ = nullptr;
};

} // namespace keylume::ui
