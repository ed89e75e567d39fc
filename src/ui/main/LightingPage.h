#pragma once
// The lighting page of the main window: the main effect list with its four effect pages, and the
// side effect list with its level slider and label. It shows what the two lighting profiles hold,
// stores every edit in them at once (each file is written as soon as it changes) and hands the
// command to send to an ILightSender.
//
// Which page an effect shows and what its controls edit:
//   effect 0      page 2   brightness ("bar_const_brightness_2")
//   effect 1      page 3   brightness ("bar_const_brightness_3") and start position (radios)
//   effect 2-19   page 1   speed and brightness ("bar_general_speed_1", "bar_const_brightness_1")
// Page 0 is never shown. Its controls, and "bar_general_speed_3", resend the current effect
// without changing a record. No list entry exists for any other index, so no other index
// changes a record.
//
// The page does not connect the sliders and radios itself: the window's event table routes their
// moves and clicks to mainLightEdited / sideLightEdited. It does follow the two lists.

#include <QObject>
#include <QStringList>

#include <array>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QSlider;
class QTabWidget;
class QWidget;

namespace keylume {
class LightingProfile;
class SettingsSaver;
class SideLightProfile;
} // namespace keylume

namespace keylume::ui {

class ILightSender;
class SideStrip;

class LightingPage : public QObject {
    Q_OBJECT
public:
    static constexpr int kSideSliderMax = 7; // a stored level above 7 reads back as 0

    // form: the loaded main layout, which holds the page's controls. The profiles, the sender and
    // the saver must outlive the page. With a saver the files are written on its thread (the
    // window thread never waits for the disk), each edit made on the file as it is then, so a
    // change another program made to another effect stays; without one, at once.
    LightingPage(QWidget* form, LightingProfile& main, SideLightProfile& side, ILightSender& sender,
                 SettingsSaver* saver = nullptr, QObject* parent = nullptr);

    // False when the layout lacks one of the page's controls (missingControls names them); the
    // page then does nothing.
    bool complete() const { return missing_.isEmpty(); }
    const QStringList& missingControls() const { return missing_; }

    // Shows the stored main light. With selectInList the stored effect is selected in the list
    // first, which (when the list has that entry) runs the list's change handler: the selection
    // is saved again and the main light sent.
    void showMainLight(bool selectInList);
    // The list's selection and the shown values into the main light profile, saving its file.
    void storeMainLight();
    void showSideLight(bool selectInList);
    void storeSideLight();
    // Both stored lights selected in their lists without running the lists' handlers: nothing
    // is saved or sent (the factory restore sends what it must itself). A stored selection that
    // names no entry leaves its list without selection.
    void showStoredLightsQuietly();

    // A main slider moved or a direction/position radio was clicked: store, then send the
    // current effect. Any other kind of sender is ignored.
    void mainLightEdited(QObject* sender);
    // The side slider moved: store, then send the current side effect.
    void sideLightEdited(QObject* sender);

    // The effect names and the side label in the current language.
    void retranslate();

    // For the window's status: the page's page index shown for effect index, -1 for none.
    static int pageForEffect(int effect);

private:
    void onMainListChanged();
    void onSideListChanged();
    void selectMain(int effect);
    // changedRecord: the effect whose record the user changed, if any.
    void saveMain(std::optional<int> changedRecord = std::nullopt);
    void selectSide(int sideEffect);
    void saveSide(std::optional<int> changedRecord = std::nullopt);
    void showSideLabel(int sideEffect);
    void showSideLevel(int sideEffect);
    int positionValue() const;
    void showPosition(int selection);
    void enableChosenControls();

    LightingProfile& main_;
    SideLightProfile& side_;
    ILightSender& sender_;
    SettingsSaver* saver_;
    QStringList missing_;

    QComboBox* mainList_ = nullptr;
    QTabWidget* pages_ = nullptr;
    std::array<QSlider*, 4> speed_{};      // page 2 has none
    std::array<QSlider*, 4> brightness_{}; // one per page
    std::array<QAbstractButton*, 3> position_{};
    QComboBox* sideList_ = nullptr;
    QSlider* sideLevel_ = nullptr;
    QLabel* sideLabel_ = nullptr;
    SideStrip* strip_ = nullptr;  // optional preview of the side light
    bool positionChosen_ = false; // the edit being stored is a click on a position radio
};

} // namespace keylume::ui
