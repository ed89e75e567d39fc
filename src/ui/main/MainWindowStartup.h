#pragma once
// The main window's start-up, in stages. First what the user sees (the caption with the active
// profile, the keyboard picture, the lighting page and the status line, over the keyboard service
// it starts), the settings watch and the automatic profile switch, so that no change of another
// program and no focus change goes unseen. Then, once the window has drawn its content or as soon
// as anything needs it, what waits for a click: the key binding page (whose dialog is loaded from
// the package on each open), the factory restore, the tray's and the "more" menu's commands and
// the profile menus (whose chooser and rules editor are built when first opened).

namespace keylume::ui {

class CMainDlg;

class MainWindowStartup {
public:
    explicit MainWindowStartup(CMainDlg& window) : w_(window) {}

    // The first stage, up to the keyboard service's start. False when the layout lacks a control
    // or no keyboard is there; the user has then been told and the program ends.
    bool buildFirst();
    // The second stage, once buildFirst succeeded; later calls do nothing.
    void buildRest();

private:
    void findControls();
    void startService();
    void createKeyBindingPage();
    void createRestoreFlow();
    void wireTray();
    void buildMenus();
    void followSettings();
    void switchProfilesAutomatically();

    CMainDlg& w_;
    bool firstBuilt_ = false;
    bool restBuilt_ = false;
};

} // namespace keylume::ui
