/*
 * Checks the keyboard picture control and its parsing helpers: key colours, rectangles, positions
 * files and paths, hit testing through the scaled picture, click reports, selection, painting and
 * repaint regions, accessibility and arrow-key focus, and how pictures are decoded, shared and
 * released. Most widget tests load positions_small.xml, whose five entries the assertions place as
 * A (id 4), B (id 5), C, a rectangle-less NoRect and D (id 7), with A's corner overlapping B. Each
 * press or release reaches RecordingListener as a Click, and its veto flag is the answer the
 * control gets back.
 */
#include "binding/KeyNameTable.h"
#include "support/ToolkitFixture.h"
#include "ui/controls/CoordButtonAccessible.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/PositionsFile.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace keylume;
using namespace keylume::ui;
namespace fs = std::filesystem;

namespace {

// Rooted in the source tree rather than the working directory, so the data files are found
// wherever the test binary runs.
const fs::path kData = fs::path(KEYLUME_SOURCE_DIR) / "tests/ui/data";
const fs::path kFixture = kData / "positions_small.xml";

// One listener call; the defaulted == lets QCOMPARE check whole vectors of clicks, order included.
struct Click {
    int32_t id;
    QString name;
    int phase;
    QPoint at;
    bool operator==(const Click&) const = default;
};

class RecordingListener : public ICoordButtonClickListener {
public:
    bool veto = false;
    std::vector<Click> clicks;
    // The uint32_t argument is ignored. x and y arrive in the control's own coordinates, and
    // returning veto = true is what the selection rows show keeping every checked state unchanged.
    bool OnCoordButtonClick(int32_t id, const QString& name, int phase, uint32_t, int x,
                            int y) override {
        clicks.push_back({id, name, phase, QPoint(x, y)});
        return veto;
    }
};

// Records the area of every paint the control gets.
class PaintSpy : public QObject {
public:
    QRegion painted;
    // Returns false so the paint still reaches the control; the spy only collects the union of all
    // painted regions until a test clears it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// One flag per key in file order, NoRect included, which is why the expected vectors have five
// entries.
std::vector<bool> checkedStates(const CoordButtonImage& picture) {
    std::vector<bool> states;
    for (const CoordButton& key : picture.keys())
        states.push_back(key.checked);
    return states;
}

} // namespace

class CoordButtonImageTest : public QObject {
    Q_OBJECT

    // The fixture's keys, shown at the size the positions file's pixels are in (no pictures).
    std::unique_ptr<CoordButtonImage> shownFixture(RecordingListener* listener = nullptr) {
        // Failures return nullptr instead of asserting because QVERIFY can only return from a void
        // function; every caller checks the pointer with QVERIFY itself.
        auto picture = std::make_unique<CoordButtonImage>();
        if (!picture->loadPositions(kFixture))
            return nullptr;
        picture->setClickListener(listener);
        picture->resize(400, 100);
        picture->show();
        if (!QTest::qWaitForWindowExposed(picture.get()))
            return nullptr;
        return picture;
    }

private slots:
    void colourIgnoresBlanksAndHash_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("colour");
        // Blanks and '#' are dropped before the hex is read, a 0x prefix is accepted, and reading
        // stops at the first non-hex character, so "12zz" gives 0x12. When no digit can be read at
        // all, as in the empty, hash-only and "#zz" rows, the colour falls back to white,
        // 0xFFFFFF.
        QTest::newRow("hash and blanks") << "#FF 00 00" << 0xFF0000u;
        QTest::newRow("bare") << "ff0000" << 0xFF0000u;
        QTest::newRow("prefix") << "0x10" << 0x10u;
        QTest::newRow("trailing junk") << "12zz" << 0x12u;
        QTest::newRow("empty") << "" << 0xFFFFFFu;
        QTest::newRow("hash only") << " # " << 0xFFFFFFu;
        QTest::newRow("not hex") << "#zz" << 0xFFFFFFu;
    }
    void colourIgnoresBlanksAndHash() {
        QFETCH(QString, text);
        QFETCH(uint, colour);
        QCOMPARE(parseKeyColour(text.toStdString()), colour);
    }

    void rectIsXYWidthHeight_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("rect"); // left, top, right, bottom as QRect(x, y, r - x, b - y)
        // The four numbers act as x, y, width and height: "1,2,3,4" makes right − left = 3 and
        // bottom − top = 4, which the conversion below turns back into QRect(1, 2, 3, 4). Missing
        // numbers count as zero, and parsing stops at the first separator that is not a comma, so
        // "1;2,3,4" keeps only x = 1.
        QTest::newRow("plain") << "1,2,3,4" << QRect(1, 2, 3, 4);
        QTest::newRow("blanks") << " 1 , 2 ,3,\t4 " << QRect(1, 2, 3, 4);
        QTest::newRow("negative") << "-10,0,5,5" << QRect(-10, 0, 5, 5);
        QTest::newRow("two numbers") << "5,6" << QRect(5, 6, 0, 0);
        QTest::newRow("stops at a bad separator") << "1;2,3,4" << QRect(1, 0, 0, 0);
        QTest::newRow("empty") << "" << QRect(0, 0, 0, 0);
    }
    void rectIsXYWidthHeight() {
        QFETCH(QString, text);
        QFETCH(QRect, rect);
        const KeyRect r = parseKeyRect(text.toStdString());
        QCOMPARE(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), rect);
    }

    // Entries stay in file order and missing attributes take defaults: no colour gives white, a
    // non-numeric id gives 0, no va gives -1, and no rectangle gives an empty key that is still
    // kept. Malformed XML, a missing file and a folder all give no result at all.
    void positionsFileKeepsOrderAndDefaults() {
        auto keys = loadPositionsFile(kFixture);
        QVERIFY(keys);
        QCOMPARE(keys->size(), size_t{5});
        const CoordButton& a = (*keys)[0];
        QCOMPARE(a.name, QString("A"));
        QCOMPARE(a.id, 4);
        QCOMPARE(a.va, 7);
        QCOMPARE(a.colour, 0xFF0000u);
        QCOMPARE((*keys)[1].colour, 0x00FF00u);
        QCOMPARE((*keys)[1].bottom, 100);
        QCOMPARE((*keys)[2].colour, 0xFFFFFFu); // no "color"
        const CoordButton& odd = (*keys)[3];    // another element name, id "x", no va, no rect
        QCOMPARE(odd.name, QString("NoRect"));
        QCOMPARE(odd.id, 0);
        QCOMPARE(odd.va, -1);
        QVERIFY(odd.isEmpty());
        QCOMPARE((*keys)[4].left, 300);
        QCOMPARE((*keys)[4].right, 400);
        QCOMPARE((*keys)[4].colour, 0xFFFFFFu);

        QVERIFY(!loadPositionsFile(kData / "malformed.xml"));
        QVERIFY(!loadPositionsFile(kData / "missing.xml"));
        QVERIFY(!loadPositionsFile(kData)); // a folder in the file's place
        // Documents that parse but hold no usable entry give an empty list, not a failure, unlike
        // the malformed file above.
        QCOMPARE(parsePositions("<keys><key id='1'/></keys>").value().size(), size_t{0});
        QCOMPARE(parsePositions("<positions/>").value().size(), size_t{0});
    }

    // The positions path is joined under the program folder: a leading slash is dropped and
    // backslashes become forward slashes, so the backslashed name lands where the relative one
    // does. An empty name gives an empty path, not the folder itself.
    void positionsPathStaysBelowProgramFolder_data() {
        QTest::addColumn<QString>("crdxml");
        QTest::addColumn<QString>("path");
        QTest::newRow("relative") << "uires/xml/k.xml"
                                  << "/opt/keylume/uires/xml/k.xml";
        QTest::newRow("leading slash") << "/uires/xml/k.xml"
                                       << "/opt/keylume/uires/xml/k.xml";
        QTest::newRow("backslashes") << "\\uires\\xml\\k.xml"
                                     << "/opt/keylume/uires/xml/k.xml";
        QTest::newRow("empty") << ""
                               << "";
    }
    void positionsPathStaysBelowProgramFolder() {
        QFETCH(QString, crdxml);
        QFETCH(QString, path);
        QCOMPARE(QString::fromStdString(positionsFilePath("/opt/keylume", crdxml.toStdString())),
                 path);
    }

    // A failed load clears the keys of the earlier successful one instead of leaving them in
    // place.
    void missingPositionsFileLeavesNoKeys() {
        CoordButtonImage picture;
        QVERIFY(picture.loadPositions(kFixture));
        QVERIFY(!picture.loadPositions(kData / "missing.xml"));
        QVERIFY(picture.keys().empty());
    }

    // At (75, 75) both A and B are hovered; the tooltip follows the later key, B, while the press
    // goes to the earlier one, A. Changing B's text updates the tooltip at once, and a point
    // outside every key empties it.
    void overlapPressesFirstAndShowsLastTooltip() {
        RecordingListener listener;
        auto picture = shownFixture(&listener);
        QVERIFY(picture);
        QTest::mouseMove(picture.get(), QPoint(75, 75));
        QCOMPARE(picture->toolTipText(), QString("B"));
        QVERIFY(picture->keys()[0].hover && picture->keys()[1].hover);
        picture->setKeyText(5, "B bound");
        QCOMPARE(picture->toolTipText(), QString("B bound"));

        QTest::mousePress(picture.get(), Qt::LeftButton, {}, QPoint(75, 75));
        // Phase 0 is the press, reported with A's id 4 and the point as given.
        QCOMPARE(listener.clicks, (std::vector<Click>{{4, "A", 0, QPoint(75, 75)}}));

        QTest::mouseMove(picture.get(), QPoint(150, 20)); // between the keys
        QCOMPARE(picture->toolTipText(), QString());
    }

    // A release over C reports nothing and leaves A marked pressed, and C is not pressed by it. A
    // later release back over A then reports phase 1 and clears A's pressed flag.
    void releaseOnAnotherKeyIsNotReported() {
        RecordingListener listener;
        auto picture = shownFixture(&listener);
        QVERIFY(picture);
        QTest::mousePress(picture.get(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(picture.get(), Qt::LeftButton, {}, QPoint(250, 50));
        QCOMPARE(listener.clicks.size(), size_t{1});
        QVERIFY(picture->keys()[0].pressed);
        QVERIFY(!picture->keys()[2].pressed);

        // A later release over the first key still reports it.
        QTest::mouseRelease(picture.get(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(listener.clicks.back(), (Click{4, "A", 1, QPoint(20, 20)}));
        QVERIFY(!picture->keys()[0].pressed);
    }

    // Type 1 leaves the clicked key as the only checked one, type 2 flips the clicked key, and
    // type 3 changes nothing. A vetoed press, answered true by the listener, keeps all five states
    // as they were for both types.
    void selectionTypes_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("veto");
        QTest::addColumn<std::vector<bool>>("after");
        // Before: A and D checked; the click lands on A.
        QTest::newRow("single keeps the pressed key alone")
            << 1 << false << std::vector<bool>{true, false, false, false, false};
        QTest::newRow("multiple toggles it")
            << 2 << false << std::vector<bool>{false, false, false, false, true};
        QTest::newRow("other types change nothing")
            << 3 << false << std::vector<bool>{true, false, false, false, true};
        QTest::newRow("veto keeps every state, single")
            << 1 << true << std::vector<bool>{true, false, false, false, true};
        QTest::newRow("veto keeps every state, multiple")
            << 2 << true << std::vector<bool>{true, false, false, false, true};
    }
    void selectionTypes() {
        QFETCH(int, type);
        QFETCH(bool, veto);
        QFETCH(std::vector<bool>, after);
        RecordingListener listener;
        listener.veto = veto;
        auto picture = shownFixture(&listener);
        QVERIFY(picture);
        picture->setSelectionType(type);
        picture->setKeyChecked(4, true);
        picture->setKeyChecked(7, true);
        // (10, 10) lies in A only; mouseClick sends a press then a release, giving the two reports
        // counted below.
        QTest::mouseClick(picture.get(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(checkedStates(*picture), after);
        // The release is reported whatever the press answered.
        QCOMPARE(listener.clicks.size(), size_t{2});
        QCOMPARE(listener.clicks[1].phase, ICoordButtonClickListener::kRelease);
    }

    // kAllKeys reaches every key, NoRect included, while id 5 reaches only B's entry here, leaving
    // the other keys at "all". From five checked keys, toggleKey(5) clears only B; keyById gives
    // no value for an id no key has.
    void textAndCheckedByIdChangeFirstOrAll() {
        CoordButtonImage picture;
        QVERIFY(picture.loadPositions(kFixture));
        picture.setKeyText(CoordButtonImage::kAllKeys, "all");
        for (const CoordButton& key : picture.keys())
            QCOMPARE(key.text, QString("all"));
        picture.setKeyText(5, "shared");
        QCOMPARE(picture.keys()[1].text, QString("shared"));
        QCOMPARE(picture.keys()[2].text, QString("all"));

        picture.setKeyChecked(CoordButtonImage::kAllKeys, true);
        QCOMPARE(checkedStates(picture), std::vector<bool>(5, true));
        picture.toggleKey(5);
        QCOMPARE(checkedStates(picture), (std::vector<bool>{true, false, true, true, true}));

        QCOMPARE(picture.keyById(5).value().name, QString("B"));
        QVERIFY(!picture.keyById(99));
    }

    void hitTestingFollowsTheScaledPicture_data() {
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("key");
        // The picture is 400 x 100; the control shows it as large as fits, centred.
        QTest::newRow("double, A") << QSize(800, 200) << QPoint(20, 20) << "A";
        // Scale is limited by the smaller of the width and height ratios. At 800 × 200 it is 2, so
        // A's 0–100 span covers 0–200 and x = 200 falls on A's excluded right edge; (500, 100)
        // maps to (250, 50) in C.
        QTest::newRow("double, A's right edge is outside")
            << QSize(800, 200) << QPoint(200, 20) << "";
        QTest::newRow("double, C") << QSize(800, 200) << QPoint(500, 100) << "C";
        // At 800 × 400 the width limits the scale to 2, leaving 100 pixels above the 200-high
        // picture: y = 90 is above it, and y = 110 maps to picture y = 5 in A.
        QTest::newRow("taller, above the picture") << QSize(800, 400) << QPoint(20, 90) << "";
        QTest::newRow("taller, A") << QSize(800, 400) << QPoint(20, 110) << "A";
        // At 1000 × 100 the height keeps the scale at 1 and the 400-wide picture sits between x =
        // 300 and 700: 650 maps to 350 in D, and 250 is left of the picture.
        QTest::newRow("wider, D") << QSize(1000, 100) << QPoint(650, 50) << "D";
        QTest::newRow("wider, left of the picture") << QSize(1000, 100) << QPoint(250, 50) << "";
        // At 200 × 50 the scale is 0.5: (40, 30) maps to (80, 60), inside both A and B, and the
        // press goes to A; (70, 49) maps to (140, 98), inside B only.
        QTest::newRow("half, A over B") << QSize(200, 50) << QPoint(40, 30) << "A";
        QTest::newRow("half, B alone") << QSize(200, 50) << QPoint(70, 49) << "B";
    }
    void hitTestingFollowsTheScaledPicture() {
        QFETCH(QSize, control);
        QFETCH(QPoint, point);
        QFETCH(QString, key);
        RecordingListener listener;
        CoordButtonImage picture;
        QVERIFY(picture.loadPositions(kFixture));
        // The background's 400 × 100 size is the picture the key rectangles are scaled from.
        picture.setBackground(solid(QSize(400, 100), Qt::black));
        picture.setClickListener(&listener);
        picture.resize(control);
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        QTest::mousePress(&picture, Qt::LeftButton, {}, point);
        QTest::mouseRelease(&picture, Qt::LeftButton, {}, point);
        if (key.isEmpty()) {
            QVERIFY(listener.clicks.empty());
        } else {
            QCOMPARE(listener.clicks.size(), size_t{2});
            QCOMPARE(listener.clicks[0].name, key);
            QCOMPARE(listener.clicks[1].at, point); // in the control's coordinates
        }
    }

    // Layers are checked where they overlap: A's hover piece covers B's green at (90, 90), D's
    // checked piece covers the grey background, and where the background is transparent the key
    // colours show, green for B and white for C, which gives no colour.
    void paintsColoursBackgroundThenHoverThenChecked() {
        // Pictures at twice the control's size: the rectangles copied are the keys' own.
        CoordButtonImage picture;
        QVERIFY(picture.loadPositions(kFixture));
        QImage background = solid(QSize(800, 200), Qt::transparent);
        for (int x = 600; x < 800; ++x) // over D only
            for (int y = 0; y < 200; ++y)
                background.setPixelColor(x, y, Qt::gray);
        picture.setBackground(background);
        picture.setHoverImage(solid(QSize(800, 200), Qt::blue));
        picture.setCheckedImage(solid(QSize(800, 200), Qt::magenta));
        // The immediately called lambda copies the keys, doubles every rectangle and hands the
        // copy back, since keys() is only read here.
        picture.setKeys([&] {
            auto keys = picture.keys();
            for (CoordButton& k : keys) // the fixture's rectangles in the pictures' pixels
                k.left *= 2, k.top *= 2, k.right *= 2, k.bottom *= 2;
            return keys;
        }());
        picture.resize(400, 100);
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        picture.setKeyChecked(7, true);
        // (12, 14) lies in A only, so A alone is hovered.
        QTest::mouseMove(&picture, QPoint(12, 14));
        const QImage shot = picture.grab().toImage();
        QCOMPARE(shot.pixelColor(30, 30), QColor(Qt::blue));     // A hovered
        QCOMPARE(shot.pixelColor(90, 90), QColor(Qt::blue));     // A's corner, over B
        QCOMPARE(shot.pixelColor(120, 80), QColor(Qt::green));   // B's own colour
        QCOMPARE(shot.pixelColor(250, 50), QColor(Qt::white));   // C, no colour given
        QCOMPARE(shot.pixelColor(350, 50), QColor(Qt::magenta)); // D checked, over the grey
    }

    void croppedPicturesDrawTheKeysOwnPixels() {
        // Every pixel of the hover and checked pictures different, so a piece cut from the wrong
        // place shows; A and B overlap, so B's piece holds part of A's rectangle too.
        const auto pattern = [](int tint) {
            // Red follows x modulo 256, green twice y, and blue adds 60 for each full 256 columns,
            // so columns 256 apart still differ; tint 100 separates the checked picture from the
            // hover one.
            QImage image(400, 100, QImage::Format_ARGB32);
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 400; ++x)
                    image.setPixel(x, y, qRgb(x % 256, y * 2, tint + x / 256 * 60));
            return image;
        };
        const QImage hover = pattern(0), checked = pattern(100);
        CoordButtonImage picture;
        QVERIFY(picture.loadPositions(kFixture));
        picture.setHoverImage(hover);
        picture.setCheckedImage(checked);
        // Cuts each key's piece out of the hover and checked pictures; the comparisons below
        // require every piece to keep the pixels at the key's own position.
        picture.cropKeyPictures();
        picture.resize(400, 100);
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        picture.setKeyChecked(7, true);              // D
        QTest::mouseMove(&picture, QPoint(120, 80)); // B only
        const QImage shot = picture.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Every seventh pixel of B's rectangle (hovered) and D's (checked) must match the full
        // picture at the same point, as the control is shown at the pictures' own size.
        for (const QRect& r : {QRect(50, 50, 100, 50), QRect(300, 0, 100, 100)}) {
            const QImage& expected = r.x() == 300 ? checked : hover;
            for (int y = r.top(); y <= r.bottom(); y += 7)
                for (int x = r.left(); x <= r.right(); x += 7)
                    QCOMPARE(QColor(shot.pixel(x, y)), QColor(expected.pixel(x, y)));
        }
    }

    // Moving from A to C repaints both keys' rectangles but nothing of D, and a move that stays
    // inside C repaints nothing. QTRY_VERIFY keeps processing events until the paint arrives.
    void mouseMovesRepaintOnlyTheKeysThatChange() {
        auto picture = shownFixture();
        QVERIFY(picture);
        // Qt drops a move to where the cursor already is, so every test moves to points of its own.
        QTest::mouseMove(picture.get(), QPoint(21, 31));
        // Lets the paints from entering A finish before the spy is installed, so they are not
        // counted as part of the A-to-C move.
        QCoreApplication::processEvents();
        QVERIFY(picture->keys()[0].hover);
        PaintSpy spy;
        picture->installEventFilter(&spy);
        QTest::mouseMove(picture.get(), QPoint(250, 50)); // from A to C
        QTRY_VERIFY(!spy.painted.isEmpty());
        QVERIFY(spy.painted.contains(QRect(0, 0, 100, 100)));
        QVERIFY(spy.painted.contains(QRect(200, 0, 100, 100)));
        QVERIFY(!spy.painted.intersects(QRect(302, 0, 98, 100))); // D
        spy.painted = {};
        QTest::mouseMove(picture.get(), QPoint(260, 60)); // still on C
        QCoreApplication::processEvents();
        QVERIFY(spy.painted.isEmpty());
    }

    // Each of the five keys, NoRect included, is a Button child. Once A has text its name becomes
    // "A: Left Control", and its checked state shows through the interface.
    void keysAreAccessibleButtons() {
        RecordingListener listener;
        auto picture = shownFixture(&listener);
        QVERIFY(picture);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(picture.get());
        QVERIFY(iface);
        QCOMPARE(iface->childCount(), 5);
        QAccessibleInterface* a = iface->child(0);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QString("A"));
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(iface->indexOfChild(a), 0);
        picture->setKeyText(4, "Left Control");
        picture->setKeyChecked(4, true);
        QCOMPARE(a->text(QAccessible::Name), QString("A: Left Control"));
        QVERIFY(a->state().checked);
        // childAt takes screen coordinates, hence mapToGlobal; (250, 50) is inside C, child 2.
        QCOMPARE(iface->childAt(picture->mapToGlobal(QPoint(250, 50)).x(),
                                picture->mapToGlobal(QPoint(250, 50)).y()),
                 iface->child(2));

        // The press action reports a press and a release, like a mouse click.
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(listener.clicks.size(), size_t{2});
        QCOMPARE(listener.clicks[0].name, QString("A"));
        QCOMPARE(listener.clicks[1].phase, ICoordButtonClickListener::kRelease);

        // For key "F5" with text "F5 : Macro" the name is the text alone rather than "F5: F5 :
        // Macro".
        QCOMPARE(keyAccessibleName("F5", "F5 : Macro"), QString("F5 : Macro"));
    }

    // Focus starts on A. Right moves to the nearest key to the right, so B comes before C; after C
    // it reaches D at index 4, and a further Right leaves focus there. Space clicks the focused
    // key with a press and a release, and the accessible focus child follows.
    void keyboardMovesBetweenKeysAndClicks() {
        RecordingListener listener;
        auto picture = shownFixture(&listener);
        QVERIFY(picture);
        picture->activateWindow();
        picture->setFocus();
        QTRY_VERIFY(picture->hasFocus());
        QCOMPARE(picture->focusedKey(), 0); // A
        QTest::keyClick(picture.get(), Qt::Key_Right);
        QCOMPARE(picture->focusedKey(), 1); // B, nearer than C
        QTest::keyClick(picture.get(), Qt::Key_Right);
        QTest::keyClick(picture.get(), Qt::Key_Right);
        QTest::keyClick(picture.get(), Qt::Key_Right); // nothing beyond D
        QCOMPARE(picture->focusedKey(), 4);
        QTest::keyClick(picture.get(), Qt::Key_Space);
        QCOMPARE(listener.clicks.size(), size_t{2});
        QCOMPARE(listener.clicks[0].name, QString("D"));
        QCOMPARE(listener.clicks[1].phase, ICoordButtonClickListener::kRelease);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(picture.get());
        QCOMPARE(iface->focusChild(), iface->child(4));
    }

    // The shipped 104-key layout: every key has va 7 and a distinct id, its name matches
    // KeyNameTable for the usage built from 7 in the upper 16 bits and the id in the lower, and
    // its rectangle is non-empty and inside the background.
    void shippedKeyboardHasDistinctNamedUsages() {
        const fs::path uires = fs::path(KEYLUME_SOURCE_DIR) / "uires";
        auto keys = loadPositionsFile(uires / "xml/keyboard_ansi104.xml");
        QVERIFY(keys);
        QCOMPARE(keys->size(), size_t{104});
        const QImage background((uires / "image/keyboard_bg@2x.png").c_str());
        QVERIFY(!background.isNull());
        std::set<int32_t> usages;
        for (size_t i = 0; i < keys->size(); ++i) {
            const CoordButton& key = (*keys)[i];
            QCOMPARE(key.va, 7);
            QVERIFY2(usages.insert(key.id).second, qPrintable(key.name));
            const std::string_view name = KeyNameTable::name(uint32_t{7} << 16 | uint32_t(key.id));
            QCOMPARE(key.name, QString::fromUtf8(name.data(), qsizetype(name.size())));
            const QRect r(key.left, key.top, key.right - key.left, key.bottom - key.top);
            QVERIFY2(!r.isEmpty() && background.rect().contains(r), qPrintable(key.name));
            // Each key is compared with every earlier one, so all 104 × 103 / 2 = 5356 pairs are
            // checked for overlap once.
            for (size_t j = 0; j < i; ++j) {
                const CoordButton& o = (*keys)[j];
                QVERIFY2(!r.intersects(QRect(o.left, o.top, o.right - o.left, o.bottom - o.top)),
                         qPrintable(key.name + " overlaps " + o.name));
            }
        }
        // The hover and checked pictures must match the background's size, since the same key
        // rectangles index all three.
        for (const char* name : {"keyboard_hover@2x.png", "keyboard_checked@2x.png"})
            QCOMPARE(QImage((uires / "image" / name).c_str()).size(), background.size());
    }

    void mainLayoutShowsTheShippedKeyboard() {
        test::ToolkitFixture tk(test::shippedPackageFolder());
        auto root = tk.load("XML_MAINWND");
        QVERIFY(root);
        // The main window's layout names the control img_keyboard, and loading the layout also
        // loads the 104 shipped keys.
        auto* picture = root->findChild<CoordButtonImage*>("img_keyboard");
        QVERIFY(picture);
        QCOMPARE(picture->keys().size(), size_t{104});
        QCOMPARE(picture->selectionType(), 0);           // the window marks bound keys itself
        QCOMPARE(picture->sizeHint(), QSize(1068, 342)); // the 2x pictures at their logical size
    }

    // Two keyboards from the same files share one decoded picture, decoded ahead on another
    // thread; once the windows are built the shared pictures are forgotten: the controls keep
    // theirs, and a picture asked for again is decoded anew.
    void pictureFilesAreDecodedOnceAndShared() {
        test::ToolkitFixture tk(test::shippedPackageFolder());
        const auto background = [](QWidget& root) {
            return root.findChild<CoordButtonImage*>("img_keyboard")->backgroundPicture();
        };
        // Prefetching before either load lets both windows find the already decoded background;
        // equal cacheKeys show one shared QPixmap rather than two decodes.
        tk.resources.prefetchLayoutPictures("XML_MAINWND");
        auto first = tk.load("XML_MAINWND");
        auto second = tk.load("XML_MAINWND");
        QVERIFY(first && second);
        const qint64 shared = background(*first).cacheKey();
        QVERIFY(!background(*first).isNull());
        QCOMPARE(background(*second).cacheKey(), shared);
        QCOMPARE(tk.resources.picture("img:keyboard_bg").cacheKey(), shared);
        QCOMPARE(tk.resources.picture("img:keyboard_bg").devicePixelRatio(), 2.0);
        // decodePicture decodes afresh, so only the pixels, not the cacheKey, can match the shared
        // picture.
        QCOMPARE(background(*first).toImage(),
                 tk.resources.decodePicture("img:keyboard_bg").toImage());

        // After forgetting, the control still holds the shared pixmap, while a new request decodes
        // again and gets a new cacheKey; an unknown name gives a null pixmap.
        tk.resources.forgetPictures();
        QCOMPARE(background(*first).cacheKey(), shared);
        const QPixmap again = tk.resources.picture("img:keyboard_bg");
        QVERIFY(!again.isNull());
        QVERIFY(again.cacheKey() != shared);
        QVERIFY(tk.resources.picture("img:no_such_image").isNull());
    }

    // With sources the control lets go of its full pictures once drawn: it draws the same as one
    // that keeps them, a hover then needs no decode, and a new size decodes each picture it draws
    // once more.
    void lettingGoOfFullPicturesKeepsWhatIsDrawn() {
        const auto pattern = [](int tint) {
            QImage image(800, 200, QImage::Format_ARGB32);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 800; ++x)
                    image.setPixel(x, y, qRgb(x % 256, y, tint + x / 256 * 20));
            return image;
        };
        const QImage background = pattern(0), hover = pattern(80), checked = pattern(160);
        int decodes = 0;
        // Each source counts its calls and rebuilds the pixmap from its own copy of the image, so
        // decodes shows how often the control had to ask again.
        const auto again = [&decodes](const QImage& image) -> CoordButtonImage::PictureSource {
            return [&decodes, image] {
                ++decodes;
                return QPixmap::fromImage(image);
            };
        };
        const auto make = [&](bool withSources) {
            auto picture = std::make_unique<CoordButtonImage>();
            picture->loadPositions(kFixture);
            auto keys = picture->keys();
            for (CoordButton& k : keys) // the rectangles in the pictures' pixels
                k.left *= 2, k.top *= 2, k.right *= 2, k.bottom *= 2;
            picture->setKeys(keys);
            if (withSources) {
                picture->setBackground(QPixmap::fromImage(background), again(background));
                picture->setHoverImage(QPixmap::fromImage(hover), again(hover));
                picture->setCheckedImage(QPixmap::fromImage(checked), again(checked));
            } else {
                picture->setBackground(background);
                picture->setHoverImage(hover);
                picture->setCheckedImage(checked);
            }
            picture->resize(400, 100);
            picture->move(withSources ? 500 : 0, 0); // apart: each window gets its own moves
            picture->show();
            picture->setKeyChecked(7, true); // D
            return picture;
        };
        auto kept = make(false), lettingGo = make(true);
        QVERIFY(QTest::qWaitForWindowExposed(kept.get()));
        QVERIFY(QTest::qWaitForWindowExposed(lettingGo.get()));
        // Qt drops a move to where the cursor already is: each shot moves to a point of its own.
        const auto shot = [](CoordButtonImage& picture, QPoint mouse) {
            QTest::mouseMove(&picture, mouse);
            return picture.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        // Grabbing first paints the control once at 400 × 100, so its drawn pieces exist before
        // the full pictures are let go.
        lettingGo->grab();
        lettingGo->letGoOfFullPictures();
        QVERIFY(lettingGo->backgroundPicture().isNull());
        const QImage hoverAfterLettingGo = shot(*lettingGo, QPoint(120, 80)); // B
        // Hovering B reuses what was already drawn, so no source is called.
        QCOMPARE(decodes, 0);
        lettingGo->resize(600, 150);
        const QImage resized = shot(*lettingGo, QPoint(30, 30)); // A
        // At the new size each of the three pictures is decoded exactly once, though this shot
        // draws hover and checked pieces as well as the background.
        QCOMPARE(decodes, 3);

        QCOMPARE(hoverAfterLettingGo, shot(*kept, QPoint(130, 85)));
        kept->resize(600, 150);
        // At 600 × 150 the scale from the 800 × 200 pictures is 0.75: (36, 36) maps to (48, 48)
        // and (30, 30) to (40, 40), both inside A's doubled rectangle.
        QCOMPARE(resized, shot(*kept, QPoint(36, 36)));
        // pictureSize stays the size of the pictures first given, even with the full pictures let
        // go.
        QCOMPARE(lettingGo->pictureSize(), QSize(800, 200));
    }

    // A picture file changed since it was first read no longer fits the keys: it is not drawn,
    // and later paints do not decode it again each time.
    void aPictureThatNoLongerFitsIsAskedForOnce() {
        int decodes = 0;
        CoordButtonImage picture;
        // The first picture is 800 × 200 but the source later returns 640 × 200, which no longer
        // matches the size the keys were laid out for.
        picture.setBackground(QPixmap::fromImage(solid(QSize(800, 200), Qt::gray)), [&decodes] {
            ++decodes;
            return QPixmap::fromImage(solid(QSize(640, 200), Qt::gray));
        });
        picture.resize(400, 100);
        picture.grab();
        picture.letGoOfFullPictures();
        for (const QSize size : {QSize(600, 150), QSize(500, 125)}) {
            picture.resize(size);
            const QImage shot = picture.grab().toImage();
            QVERIFY(shot.pixelColor(size.width() / 2, size.height() / 2) != QColor(Qt::gray));
        }
        // Both resizes together ask the source once, so the mismatch is remembered rather than
        // retried on each paint.
        QCOMPARE(decodes, 1);
        QCOMPARE(picture.pictureSize(), QSize(800, 200)); // the layout keeps its shape
    }

    void layoutAttributesByTag() {
        test::ToolkitFixture tk(test::shippedPackageFolder()); // program folder: the source tree
        // A layout given as text: class cbimg, type "0x2" read as hex to give kMultipleSelection,
        // crdxml with a leading slash resolved under the program folder, and a bg naming no image.
        auto root = tk.loadText(R"(<ui version="4.0"><widget class="QWidget" name="w">
<layout class="QVBoxLayout"><item><widget class="cbimg" name="pic">
<property name="bg" stdset="0"><string>img:no_such_image</string></property>
<property name="type" stdset="0"><string>0x2</string></property>
<property name="crdxml" stdset="0"><string>/tests/ui/data/positions_small.xml</string></property>
</widget></item></layout></widget></ui>)");
        QVERIFY(root);
        auto* picture = root->findChild<CoordButtonImage*>("pic");
        QVERIFY(picture);
        QCOMPARE(picture->selectionType(), CoordButtonImage::kMultipleSelection);
        QCOMPARE(picture->keys().size(), size_t{5});
        QVERIFY(!picture->hasHeightForWidth()); // no picture found, so none is drawn
    }
};

QTEST_MAIN(CoordButtonImageTest)
#include "tst_coordbuttonimage.moc"
