#include "ui/main/LightingPage.h"

#include "app/SettingsSaver.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "ui/controls/SliderTicks.h"
#include "ui/main/EffectNames.h"
#include "ui/main/FormLookup.h"
#include "ui/main/ILightSender.h"
#include "ui/main/SideStrip.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace keylume::ui {
namespace {

constexpr int kPageSpeedAndBrightness = 1;
constexpr int kPageBrightness = 2;
constexpr int kPagePosition = 3;

// Sets a slider without raising its move event; the slider clamps to its range.
void showValue(QSlider* slider, int value) {
    QSignalBlocker quiet(slider);
    slider->setValue(value);
}

uint8_t byteOf(const QSlider* slider) {
    return static_cast<uint8_t>(slider->value());
}

// Fills a list with names, keeping its selection and raising no change event.
void fill(QComboBox* list, const QStringList& names) {
    QSignalBlocker quiet(list);
    const int current = list->currentIndex();
    list->clear();
    list->addItems(names);
    list->setCurrentIndex(current < names.size() ? current : -1);
}

// Selects entry index with notification: when the list has that entry, the handler runs even if
// the entry was already selected (so the stored selection is saved and sent again).
template <class Handler> void selectWithNotification(QComboBox* list, int index, Handler handler) {
    if (index < 0 || index >= list->count())
        return;
    {
        QSignalBlocker quiet(list);
        list->setCurrentIndex(index);
    }
    handler();
}

} // namespace

LightingPage::LightingPage(QWidget* form, LightingProfile& main, SideLightProfile& side,
                           ILightSender& sender, SettingsSaver* saver, QObject* parent)
    : QObject(parent), main_(main), side_(side), sender_(sender), saver_(saver) {
    setObjectName("lighting_page");
    FormLookup find(form);
    mainList_ = find.find<QComboBox>("cbx_color_effect");
    pages_ = find.find<QTabWidget>("tab_color_effect");
    speed_[0] = find.find<QSlider>("bar_general_speed_0");
    speed_[1] = find.find<QSlider>("bar_general_speed_1");
    speed_[3] = find.find<QSlider>("bar_general_speed_3");
    for (int i = 0; i < 4; ++i)
        brightness_[i] = find.find<QSlider>(QStringLiteral("bar_const_brightness_%1").arg(i));
    position_[0] = find.find<QAbstractButton>("radio_loader_left_3");
    position_[1] = find.find<QAbstractButton>("radio_loader_center_3");
    position_[2] = find.find<QAbstractButton>("radio_loader_right_3");
    sideList_ = find.find<QComboBox>("cbx_side_color_effect");
    sideLevel_ = find.find<QSlider>("bar_side_brightness");
    sideLabel_ = find.find<QLabel>("text_side_brightness");
    missing_ = find.missing();
    if (!complete())
        return;

    if (auto* stripHost = form->findChild<QWidget*>("side_strip"))
        strip_ = new SideStrip(stripHost);
    pages_->tabBar()->hide(); // the effect chooses the page
    // The hidden tab bar is the tab widget's focus proxy: Tab would stop on it, find it hidden
    // and stay where it was. The pages' own controls take the focus instead.
    pages_->tabBar()->setFocusPolicy(Qt::NoFocus);
    pages_->setFocusProxy(nullptr);
    pages_->setFocusPolicy(Qt::NoFocus);
    for (QSlider* slider : {speed_[0], speed_[1], speed_[3], brightness_[0], brightness_[1],
                            brightness_[2], brightness_[3], sideLevel_})
        showSliderTicks(slider);
    // The keyboard takes no speed for Sweep (its command carries none): no slider pretends to
    // set one.
    speed_[3]->hide();
    for (const char* name : {"label_speed_3", "ticks_speed_3"})
        if (auto* part = form->findChild<QWidget*>(name))
            part->hide();
    // A side level above 7 would be read back as 0 at the next start.
    sideLevel_->setRange(0, kSideSliderMax);
    retranslate();
    connect(mainList_, &QComboBox::currentIndexChanged, this, [this] { onMainListChanged(); });
    connect(sideList_, &QComboBox::currentIndexChanged, this, [this] { onSideListChanged(); });
}

int LightingPage::pageForEffect(int effect) {
    if (effect == 0)
        return kPageBrightness;
    if (effect == 1)
        return kPagePosition;
    if (effect >= 2 && effect < LightingProfile::kEffectCount)
        return kPageSpeedAndBrightness;
    return -1;
}

void LightingPage::retranslate() {
    if (!complete())
        return;
    fill(mainList_, mainEffectNames());
    fill(sideList_, sideEffectNames());
    // After a factory restore no effect is selected until the user chooses one.
    mainList_->setPlaceholderText(QCoreApplication::translate("LightingPage", "Choose an effect"));
    sideList_->setPlaceholderText(QCoreApplication::translate("LightingPage", "Choose an effect"));
    showSideLabel(sideList_->currentIndex());
    enableChosenControls();
}

void LightingPage::enableChosenControls() {
    // With no effect chosen (after a factory restore) a control would edit no effect.
    pages_->setEnabled(mainList_->currentIndex() >= 0);
    sideLevel_->setEnabled(sideList_->currentIndex() >= 0);
}

void LightingPage::showMainLight(bool selectInList) {
    if (!complete())
        return;
    const int effect = main_.selected();
    if (selectInList)
        selectWithNotification(mainList_, effect, [this] { onMainListChanged(); });
    enableChosenControls();
    const auto record = main_.record(effect);
    if (!record)
        return; // no such effect: page and sliders stay as they are
    pages_->setCurrentIndex(pageForEffect(effect));
    switch (pageForEffect(effect)) {
    case kPageBrightness:
        showValue(brightness_[2], record->brightness);
        break;
    case kPagePosition:
        showValue(brightness_[3], record->brightness);
        showPosition(record->selection);
        break;
    default:
        showValue(speed_[1], record->speed);
        showValue(brightness_[1], record->brightness);
        break;
    }
}

void LightingPage::storeMainLight() {
    if (!complete())
        return;
    const int effect = mainList_->currentIndex();
    if (effect < 0)
        return; // nothing chosen: nothing to store, and no "no effect" to save over the choice
    selectMain(effect);
    auto record = main_.record(effect);
    if (!record)
        return; // an index without a record: only the selection is kept
    switch (pageForEffect(effect)) {
    case kPageBrightness:
        record->brightness = byteOf(brightness_[2]);
        break;
    case kPagePosition:
        record->brightness = byteOf(brightness_[3]);
        // Only a position the user clicked is stored: a position shown for a stored value
        // outside 1 to 3 keeps that value, which the keyboard may read otherwise at start-up.
        if (positionChosen_)
            record->selection = static_cast<uint8_t>(positionValue());
        break;
    default:
        record->speed = byteOf(speed_[1]);
        record->brightness = byteOf(brightness_[1]);
        break;
    }
    main_.setRecord(effect, *record);
    saveMain(effect);
}

void LightingPage::mainLightEdited(QObject* sender) {
    if (!complete() ||
        !(qobject_cast<QAbstractSlider*>(sender) || qobject_cast<QAbstractButton*>(sender)))
        return;
    positionChosen_ = std::find(position_.begin(), position_.end(), sender) != position_.end();
    storeMainLight();
    positionChosen_ = false;
    sender_.sendMainLight(mainList_->currentIndex());
}

void LightingPage::onMainListChanged() {
    const int effect = mainList_->currentIndex();
    enableChosenControls();
    selectMain(effect);
    showMainLight(false);
    sender_.sendMainLight(effect);
}

void LightingPage::showSideLight(bool selectInList) {
    if (!complete())
        return;
    const int effect = side_.selected();
    showSideLabel(effect);
    if (selectInList)
        selectWithNotification(sideList_, effect, [this] { onSideListChanged(); });
    enableChosenControls();
    showSideLevel(effect);
}

void LightingPage::showStoredLightsQuietly() {
    if (!complete())
        return;
    for (auto [list, index] :
         {std::pair{sideList_, side_.selected()}, std::pair{mainList_, main_.selected()}}) {
        QSignalBlocker quiet(list);
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    }
    showSideLight(false);
    showMainLight(false);
}

void LightingPage::storeSideLight() {
    if (!complete())
        return;
    const int effect = sideList_->currentIndex();
    if (effect < 0)
        return; // nothing chosen
    selectSide(effect);
    auto record = side_.record(effect);
    if (!record)
        return;
    record->setLevel(static_cast<uint8_t>(sideLevel_->value()));
    side_.setRecord(effect, *record);
    saveSide(effect);
    if (strip_)
        strip_->show(effect, record->level());
}

void LightingPage::sideLightEdited(QObject* sender) {
    if (!complete() || !qobject_cast<QAbstractSlider*>(sender))
        return;
    storeSideLight();
    sender_.sendSideLight(sideList_->currentIndex());
}

void LightingPage::onSideListChanged() {
    const int effect = sideList_->currentIndex();
    enableChosenControls();
    selectSide(effect);
    showSideLabel(effect);
    showSideLevel(effect);
    sender_.sendSideLight(effect);
}

// Each store saves the file after the selection and again after the record, as the user's
// change goes; a file that cannot be written keeps the change in memory, with nothing to tell.
void LightingPage::selectMain(int effect) {
    main_.setSelected(effect);
    saveMain();
}

// The saver applies what the user changed (the selection, and the one record) to the file as it
// is when the write's turn comes.
void LightingPage::saveMain(std::optional<int> changedRecord) {
    if (!saver_) {
        main_.save();
        return;
    }
    if (main_.fileUnreadable())
        return;
    const int32_t selected = main_.selected();
    const auto record = changedRecord ? main_.recordWithIndex(*changedRecord) : std::nullopt;
    saver_->change<LightingProfile>(main_.path(), main_.toXml(),
                                    [selected, record](LightingProfile& file) {
                                        file.setSelected(selected);
                                        if (record)
                                            file.setRecord(record->first, record->second);
                                    });
}

void LightingPage::selectSide(int sideEffect) {
    side_.setSelected(sideEffect);
    saveSide();
}

void LightingPage::saveSide(std::optional<int> changedRecord) {
    if (!saver_) {
        side_.save();
        return;
    }
    if (side_.fileUnreadable())
        return;
    const int32_t selected = side_.selected();
    const auto record = changedRecord ? side_.recordWithIndex(*changedRecord) : std::nullopt;
    saver_->change<SideLightProfile>(side_.path(), side_.toXml(),
                                     [selected, record](SideLightProfile& file) {
                                         file.setSelected(selected);
                                         if (record)
                                             file.setRecord(record->first, record->second);
                                     });
}

void LightingPage::showSideLabel(int sideEffect) {
    // Side effects 0 to 2 are animated: their level is a speed.
    sideLabel_->setText(sideEffect > 2 ? QCoreApplication::translate("LightingPage", "Brightness")
                                       : QCoreApplication::translate("LightingPage", "Speed"));
}

void LightingPage::showSideLevel(int sideEffect) {
    const auto record = side_.record(sideEffect);
    if (!record)
        return;
    showValue(sideLevel_, record->level());
    if (strip_)
        strip_->show(sideEffect, record->level());
}

int LightingPage::positionValue() const {
    // Left 1, center 2, right 3.
    if (position_[0]->isChecked())
        return 1;
    if (position_[1]->isChecked())
        return 2;
    return 3;
}

void LightingPage::showPosition(int selection) {
    // What the keyboard is sent: 1 (and 0, the factory value, whose position byte is the same)
    // from the left, 2 the center, 3 the right. Any other value names no position shown here.
    const int index = selection <= 1 ? 0 : selection == 2 ? 1 : selection == 3 ? 2 : -1;
    for (int i = 0; i < int(position_.size()); ++i) {
        QSignalBlocker quiet(position_[i]);
        const bool exclusive = position_[i]->autoExclusive();
        position_[i]->setAutoExclusive(false);
        position_[i]->setChecked(i == index);
        position_[i]->setAutoExclusive(exclusive);
    }
}

} // namespace keylume::ui
