#pragma once
// The main window's start-up, in stages: first what the user sees (the caption, the keyboard
// picture, the lighting page and the status line, over the keyboard service it starts), then what
// waits for a click (the key binding page, whose dialog is loaded from the package on each open;
// the factory restore; the tray's and the "more" menu's commands; the profiles, whose chooser and
// rules editor are built when first opened) and the following of the settings folder and the
// focus.

namespace keylume::ui {

class CMainDlg;

class MainWindowStartup {
public:
    explicit MainWindowStartup(CMainDlg& window) : w_(window) {}

    // The first stage, up to the keyboard service's start. False when the layout lacks a control
    // or no keyboard is there; the user has then been told and the program ends.
    bool buildFirst();
    // The second stage. Once, after buildFirst succeeded.
    void buildRest();

private:
    void findControls();
    void startService();
    void createKeyBindingPage();
    void createRestoreFlow();
    void wireTray();
    void buildMenus();
    void followSettings();

    CMainDlg& w_;
};

} // namespace keylume::ui
