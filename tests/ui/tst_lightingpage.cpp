// The lighting page over the shipped main layout: which page each effect shows, what each control
// stores in the profiles and files, and which commands it hands on.
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "ui/main/ILightSender.h"
#include "ui/main/LightingPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUiLoader>
#include <QtTest>

#include <memory>

using namespace keylume;
using namespace keylume::ui;

namespace {

struct SentLights : ILightSender {
    QStringList sent; // "main 5", "side 4"
    void sendMainLight(int effect) override { sent << QStringLiteral("main %1").arg(effect); }
    void sendSideLight(int side) override { sent << QStringLiteral("side %1").arg(side); }
};

// Reads a whole profile file for before-and-after comparisons. A missing or unreadable file gives
// an empty array instead of failing, so two such reads would still compare equal.
QByteArray fileText(const std::filesystem::path& p) {
    QFile f(QString::fromStdString(p.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test gets a fresh temporary folder, fresh profiles, a fresh sender and a page over the
// shipped layout from init(). The fields are unique_ptrs so that init() can replace them and
// cleanup() can choose the order they are destroyed in.
class LightingPageTest : public QObject {
    Q_OBJECT
private:
    // Owns the folder the two profile files live in. Replacing it in init() destroys the previous
    // QTemporaryDir, which removes that folder, so tests never see each other's files.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QWidget> form_;
    std::unique_ptr<LightingProfile> main_;
    std::unique_ptr<SideLightProfile> side_;
    std::unique_ptr<SentLights> sent_;
    // Built over form_, both profiles and sent_, so cleanup() resets it before form_.
    std::unique_ptr<LightingPage> page_;

    // Looks a control up by object name in the loaded layout. A missing name ends the whole run
    // with qFatal instead of failing one test, because every caller goes on to use the pointer at
    // once.
    template <class T> T* child(const char* name) {
        T* c = form_->findChild<T*>(name);
        if (!c)
            qFatal("layout lacks %s", name);
        return c;
    }
    QComboBox* mainList() { return child<QComboBox>("cbx_color_effect"); }
    QComboBox* sideList() { return child<QComboBox>("cbx_side_color_effect"); }
    // The index of the effect tab shown, which is what the tests mean by the page an effect shows.
    // The tests show it is not the effect's list index: effect 5 shows page 1, effect 0 page 2 and
    // effect 1 page 3.
    int page() { return child<QTabWidget>("tab_color_effect")->currentIndex(); }
    // Path of a profile file inside this test's temporary folder.
    std::filesystem::path file(const char* name) {
        return std::filesystem::path(dir_->path().toStdString()) / name;
    }
    // Moves a slider as the user does; the window's event table hands the move to the page.
    void move(const char* name, int value) {
        auto* s = child<QSlider>(name);
        s->setValue(value);
        // Only the side brightness slider belongs to the side light; every other slider name goes
        // to the main light handler. setValue on its own is not relied on to reach the page, so
        // the handler is called directly.
        if (QString(name) == "bar_side_brightness")
            page_->sideLightEdited(s);
        else
            page_->mainLightEdited(s);
    }

private slots:
    // The order matters: both profiles are loaded from the new folder, records 5 and 1 are fixed
    // and saved, and only then are the layout loaded and the page built over them.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        main_ = std::make_unique<LightingProfile>();
        side_ = std::make_unique<SideLightProfile>();
        main_->load(file("ledeffect.xml")); // missing: factory values are written
        side_->load(file("sidemodel.xml"));
        // As the later checks read them, the first field is brightness, the second speed and the
        // fourth selection. Record 5 therefore shows brightness 3 and speed 1, and record 1 shows
        // brightness 4 with selection 2 (the centre position).
        EffectRecord r5{3, 1, 0, 1};
        main_->setRecord(5, r5);
        EffectRecord r1{4, 2, 0, 2};
        main_->setRecord(1, r1);
        // Writes both records so that the file snapshots later tests take already contain them.
        main_->save();

        QUiLoader loader;
        // The layout is read from the source tree, so these tests follow every change to the
        // shipped file.
        QFile ui(KEYLUME_SOURCE_DIR "/uires/layout/main.ui");
        QVERIFY(ui.open(QIODevice::ReadOnly));
        form_.reset(loader.load(&ui));
        // load() gives null on failure, and the loader's error string says why.
        QVERIFY2(form_, qPrintable(loader.errorString()));
        sent_ = std::make_unique<SentLights>();
        page_ = std::make_unique<LightingPage>(form_.get(), *main_, *side_, *sent_);
        // complete() is false when the layout lacks a control the page needs. The names in
        // missingControls() make up the failure message.
        QVERIFY2(page_->complete(), qPrintable(page_->missingControls().join(", ")));
    }
    // The page goes before the form it was built over. The profiles, the sender and the folder are
    // replaced by the next init().
    void cleanup() {
        page_.reset();
        form_.reset();
    }

    void listsHaveAnEntryPerEffectAndSlidersTheirRanges() {
        // The main list has 20 entries (indices 0 to 19), so a selection of 20 has no entry; other
        // tests use that as "no effect". The side list has 12 entries.
        QCOMPARE(mainList()->count(), 20);
        QCOMPARE(sideList()->count(), 12);
        // Only the maximum is checked. Speed tops out at 2 on pages 0, 1 and 3, each page's
        // brightness at 5, and the side slider at 7.
        for (const char* s : {"bar_general_speed_0", "bar_general_speed_1", "bar_general_speed_3"})
            QCOMPARE(child<QSlider>(s)->maximum(), 2);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(
                child<QSlider>(qPrintable(QString("bar_const_brightness_%1").arg(i)))->maximum(),
                5);
        QCOMPARE(child<QSlider>("bar_side_brightness")->maximum(), 7);
    }

    // Sweep shows the position its command carries (a stored 0 goes out as from the left), a
    // brightness move keeps the stored value and only a click stores one. Its speed is not sent,
    // so no slider offers it.
    void sweepShowsThePositionItSendsAndStoresOnlyAClick() {
        // The three position radios of page 3, in the order that Case::shown indexes them.
        const char* const radios[] = {"radio_loader_left_3", "radio_loader_center_3",
                                      "radio_loader_right_3"};
        // Stored selections 0 and 1 both check the left radio, 2 the centre and 3 the right, while
        // 7 checks none of them.
        struct Case {
            uint8_t stored;
            int shown; // index into radios, -1 none
        } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {7, -1}};
        QVERIFY(child<QSlider>("bar_general_speed_3")->isHidden());
        QVERIFY(child<QLabel>("label_speed_3")->isHidden());
        QVERIFY(child<QWidget>("ticks_speed_3")->isHidden()); // "Slow / Medium / Fast" with it
        for (const Case& c : cases) {
            // setRecord on its own does not refresh the page. The list is already on 1 from the
            // previous case, so it is moved to 0 and back to make the index really change and the
            // page show record 1 again.
            main_->setRecord(1, EffectRecord{4, 2, 0, c.stored});
            mainList()->setCurrentIndex(0);
            mainList()->setCurrentIndex(1);
            for (int i = 0; i < 3; ++i)
                QVERIFY2(child<QAbstractButton>(radios[i])->isChecked() == (i == c.shown),
                         qPrintable(QString("stored %1, radio %2").arg(c.stored).arg(i)));
            // A brightness move stores the brightness but must leave the selection exactly as
            // stored, including 0 and 7, which the radios cannot show as themselves.
            move("bar_const_brightness_3", 2);
            QCOMPARE(main_->record(1)->selection, c.stored);
            QCOMPARE(int(main_->record(1)->brightness), 2);
        }
        auto* centre = child<QAbstractButton>("radio_loader_center_3");
        // click() checks the radio, and the test then calls the handler the window's event table
        // would. Only this route stores a selection, here 2 for the centre.
        centre->click();
        page_->mainLightEdited(centre);
        QCOMPARE(int(main_->record(1)->selection), 2);
    }

    // With no effect chosen (after a factory restore) the effect controls are disabled, and an
    // edit that still arrives stores nothing: no "no effect" selection reaches the file.
    void withNoEffectChosenNothingCanBeEdited() {
        // After the factory restore selected() is 20, and the file as it now stands is the
        // baseline the edit is compared with.
        main_->resetToFactory();
        const QByteArray before = fileText(file("ledeffect.xml"));
        // Redraws the page from the profile. With selection 20 having no list entry, the list
        // shows index -1.
        page_->showStoredLightsQuietly();
        QCOMPARE(mainList()->currentIndex(), -1);
        QVERIFY(!child<QTabWidget>("tab_color_effect")->isEnabled());
        // An edit that arrives anyway must leave the selection at 20 and the file byte for byte
        // unchanged.
        move("bar_const_brightness_1", 1);
        QCOMPARE(main_->selected(), 20);
        QCOMPARE(fileText(file("ledeffect.xml")), before);
        // Choosing any effect enables the pages again.
        mainList()->setCurrentIndex(5);
        QVERIFY(child<QTabWidget>("tab_color_effect")->isEnabled());
    }

    void choosingAnEffectSavesShowsItsPageAndSends() {
        // Choosing an effect saves the selection to the file, shows that effect's page filled from
        // its record, and sends it exactly once.
        mainList()->setCurrentIndex(5);
        QVERIFY(fileText(file("ledeffect.xml")).contains("<effect sel=\"5\">"));
        QCOMPARE(page(), 1);
        QCOMPARE(child<QSlider>("bar_general_speed_1")->value(), 1);
        QCOMPARE(child<QSlider>("bar_const_brightness_1")->value(), 3);
        QCOMPARE(sent_->sent, QStringList{"main 5"});
        QCOMPARE(main_->record(5), (EffectRecord{3, 1, 0, 1})); // showing changes no record

        mainList()->setCurrentIndex(0);
        QCOMPARE(page(), 2);
        mainList()->setCurrentIndex(1);
        QCOMPARE(page(), 3);
        // Record 1 from init() holds brightness 4 and selection 2, hence this slider value and the
        // centre radio.
        QCOMPARE(child<QSlider>("bar_const_brightness_3")->value(), 4);
        // Effect 1 shows the position its record names.
        QVERIFY(child<QAbstractButton>("radio_loader_center_3")->isChecked());
    }

    void controlsThatOnlyResendChangeNoField() {
        // Effect 5 shows page 1, but the controls moved here belong to pages 0 and 3. Each of them
        // only resends the current effect: three "main 5" commands, with the file and record 5
        // untouched.
        mainList()->setCurrentIndex(5);
        const QByteArray before = fileText(file("ledeffect.xml"));
        sent_->sent.clear();
        move("bar_general_speed_0", 2);
        move("bar_general_speed_3", 0);
        page_->mainLightEdited(child<QAbstractButton>("radio_direction_right_0"));
        QCOMPARE(sent_->sent, (QStringList{"main 5", "main 5", "main 5"}));
        QCOMPARE(fileText(file("ledeffect.xml")), before);
        QCOMPARE(main_->record(5), (EffectRecord{3, 1, 0, 1}));
    }

    void editsOfTheShownPageStoreTheirFields() {
        mainList()->setCurrentIndex(5);
        // On page 1 the speed and brightness moves change record 5 from {3,1,0,1} to {5,2,0,1}.
        move("bar_general_speed_1", 2);
        move("bar_const_brightness_1", 5);
        QCOMPARE(main_->record(5), (EffectRecord{5, 2, 0, 1}));

        mainList()->setCurrentIndex(1);
        // Each radio stores its own position value: centre 2, right 3, left 1. The last one
        // stored, 1, is what the reread must find.
        for (auto [radio, stored] :
             {std::pair{"radio_loader_center_3", 2}, std::pair{"radio_loader_right_3", 3},
              std::pair{"radio_loader_left_3", 1}}) {
            auto* b = child<QAbstractButton>(radio);
            b->setChecked(true);
            page_->mainLightEdited(b);
            QCOMPARE(int(main_->record(1)->selection), stored);
        }
        // A fresh profile read from the file must match memory. That shows each edit was saved,
        // and that the last effect chosen, 1, is the saved selection.
        LightingProfile reread;
        reread.load(file("ledeffect.xml"));
        QCOMPARE(reread.record(1), main_->record(1));
        QCOMPARE(reread.record(5), main_->record(5));
        QCOMPARE(reread.selected(), 1);
    }

    void sideLabelFollowsTheEffectKind() {
        // Side effect 2 names the side slider Speed and effect 3 names it Brightness. Each list
        // change sends the side effect once.
        sideList()->setCurrentIndex(2);
        QCOMPARE(child<QLabel>("text_side_brightness")->text(), QString("Speed"));
        sideList()->setCurrentIndex(3);
        QCOMPARE(child<QLabel>("text_side_brightness")->text(), QString("Brightness"));
        QCOMPARE(sent_->sent, (QStringList{"side 2", "side 3"}));
    }

    void sideSliderStoresTheLevelAndKeepsTheLowBits() {
        // A copy of record 4, so that only byte0 differs from what is stored.
        SideRecord r4 = *side_->record(4);
        r4.byte0 = 0x35; // level 3, reserved low bits 5
        side_->setRecord(4, r4);
        sideList()->setCurrentIndex(4);
        // The slider shows the level held in the high bits of byte0: 0x35 shows 3.
        QCOMPARE(child<QSlider>("bar_side_brightness")->value(), 3);
        sent_->sent.clear();
        // Moving to 7 puts 7 into the high nibble and keeps the low 5, giving 0x75. The change is
        // saved together with the side selection and sent once.
        move("bar_side_brightness", 7);
        QCOMPARE(side_->record(4)->byte0, uint8_t(0x75));
        QCOMPARE(sent_->sent, QStringList{"side 4"});
        SideLightProfile reread;
        reread.load(file("sidemodel.xml"));
        QCOMPARE(reread.selected(), 4);
        QCOMPARE(int(reread.record(4)->level()), 7);
    }

    void showingWithListSelectionSavesAndSendsAgain() {
        // select() changes memory only. With both files removed, showing with the list selection
        // must write both files again and send each selection once.
        main_->select(7);
        side_->select(9);
        std::filesystem::remove(file("ledeffect.xml"));
        std::filesystem::remove(file("sidemodel.xml"));
        page_->showMainLight(true);
        page_->showSideLight(true);
        QCOMPARE(sent_->sent, (QStringList{"main 7", "side 9"}));
        QVERIFY(fileText(file("ledeffect.xml")).contains("sel=\"7\""));
        QVERIFY(fileText(file("sidemodel.xml")).contains("sel=\"9\""));
        QCOMPARE(page(), 1);
    }

    void anIndexWithoutAnEntryChangesNothing() {
        mainList()->setCurrentIndex(0);
        sent_->sent.clear();
        // Starting from effect 0 on page 2: showing a selection with no list entry leaves the page
        // where it was and sends nothing.
        main_->resetToFactory(); // selected 20: no effect
        page_->showMainLight(true);
        QCOMPARE(page(), 2);
        QVERIFY(sent_->sent.isEmpty());
    }

    void missingControlsAreNamed() {
        QWidget empty;
        // Over an empty widget every control is missing. The page reports itself incomplete, and
        // its show calls do nothing instead of reaching for absent controls.
        LightingPage page(&empty, *main_, *side_, *sent_);
        QVERIFY(!page.complete());
        QVERIFY(page.missingControls().contains("cbx_color_effect"));
        page.showMainLight(true); // does nothing, crashes nothing
        QVERIFY(sent_->sent.isEmpty());
    }
};

// QTEST_MAIN builds the QApplication that the widgets, the UI loader and the page need.
QTEST_MAIN(LightingPageTest)
#include "tst_lightingpage.moc"
