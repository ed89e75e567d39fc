#pragma once
// The window "Simulated keyboard" (with --simulate only): the keyboard picture lit as the
// simulated keyboard's lights are, following every report it receives; its keys pressed with
// the mouse or the computer's keyboard going into the filter as the keyboard's key changes; a
// line of what the virtual keyboard types and what the filter lets through; Unplug / Plug in;
// the firmware version the keyboard answers; the last reports received, in hexadecimal.
//
// It works only through the SimulationPort it is given. News from the devices' threads reaches
// it through queued calls, in order. Its animation runs on a clock of its own ("sim_frame_clock")
// that ticks once a frame while it is shown and its lights change with time, each tick drawing
// a frame; hidden, or with still lights, it asks for no tick.

#include "app/SimulationPort.h"
#include "ui/sim/LightAnimation.h"
#include "ui/toolkit/AnimationClock.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace keylume::ui {

struct ControlContext;
class OutputLine;
class SideLightBar;
class SimKeyboardPicture;

class SimKeyboardPanel : public QWidget, private AnimationClient, private SimulationPort::Listener {
    Q_OBJECT
public:
    static constexpr int kReportLines = 6;
    static constexpr int kFrameMs = 33; // about 30 frames a second

    struct Environment {
        SimulationPort* port = nullptr;
        // The toolkit's resources and program folder.
        const ControlContext* controls = nullptr;
        // Where the keyboard picture's attributes ("bg", "chking", "crdxml") come from: the main
        // window's picture, so both show the same keyboard. None: a picture without art.
        const QObject* pictureAttributes = nullptr;
        // The animation's time in ms; none: a steady clock started with the panel.
        std::function<double()> now;
    };

    explicit SimKeyboardPanel(const Environment& environment, QWidget* parent = nullptr);
    ~SimKeyboardPanel() override;

    // Brings the panel back after the user closed or minimised it: shown where it was, in front,
    // with the focus, so typing goes to the keyboard again.
    void reopen();

    const MainLight& mainLight() const { return main_; }
    const SideLight& sideLight() const { return side_; }
    QString outputText() const;
    SimKeyboardPicture* picture() const { return picture_; }

signals:
    // The keyboard was plugged in (true) or unplugged, as the panel shows it.
    void keyboardPlugged(bool plugged);
    // The user closed the panel.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // AnimationClient
    bool animationTick() override;
    // SimulationPort::Listener (devices' threads)
    void reportReceived(const HidReport& report, bool output) override;
    void plugChanged(bool plugged) override;
    void virtualKeysChanged(const sim::VirtualHidState& state) override;

    void buildControls();
    void retranslate();
    void onReport(const HidReport& report, bool output);
    void onPlugChanged(bool plugged);
    void onVirtualKeys(const sim::VirtualHidState& state);
    void onKeyChanged(quint32 code, bool down);
    void onFirmwareEdited();
    void showLightsFromKeyboard();
    void lightsChanged();
    bool animating() const;
    void drawFrame(double now);
    void showPlugState();
    void appendReportLine(const HidReport& report, bool output);

    SimulationPort& port_;
    AnimationClock& clock_;
    std::function<double()> now_;
    QElapsedTimer elapsed_;

    MainLight main_;
    SideLight side_;
    bool plugged_ = false;
    sim::VirtualHidState typed_;

    SimKeyboardPicture* picture_ = nullptr;
    SideLightBar* sideBar_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* plugState_ = nullptr;
    QLabel* mainText_ = nullptr;
    QLabel* sideText_ = nullptr;
    QLabel* outputCaption_ = nullptr;
    OutputLine* output_ = nullptr;
    QLabel* firmwareCaption_ = nullptr;
    QLineEdit* firmware_ = nullptr;
    QLabel* firmwareHint_ = nullptr;
    QLabel* reportsCaption_ = nullptr;
    QPlainTextEdit* reports_ = nullptr;
    QPushButton* unplug_ = nullptr;
    QPushButton* plug_ = nullptr;
};

// Places the panel beside or below the main window on the main window's screen, else where the
// two overlap least (placePanel).
void placeBeside(QWidget& mainWindow, QWidget& panel);

} // namespace keylume::ui
