// Resource kinds of the package: attribute numbers, named strings and colours, skins as strips of
// states, images, icons, menus, the style sheet; and the shipped package's own resources.
#include "support/ToolkitFixture.h"
#include "ui/toolkit/Attributes.h"
#include "ui/toolkit/LanguagePackTranslator.h"
#include "ui/toolkit/MenuResource.h"
#include "ui/toolkit/Theme.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QtTest>

#include <pugixml.hpp>

using namespace keylume::ui;
using namespace keylume::ui::test;

namespace {

// The colour in the middle of `state` drawn at `size` and pixel ratio `dpr`.
QColor centreOf(const Skin& skin, int state, QSize size, qreal dpr) {
    // The centre is taken in the image's own pixel count, which follows the pixmap at any ratio,
    // so one call works for 1x and 2x rows alike.
    QImage img = skin.pixmap(state, size, dpr).toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// Only plain command actions count: separators and submenu entries are skipped, so a submenu's ids
// never show in its parent's list, and the order is the menu's own.
QList<int> ids(const QMenu& menu) {
    QList<int> out;
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && !a->menu())
            out << menuCommandId(a);
    return out;
}

// Installs a language pack for one test.
struct LanguagePackTranslatorGuard {
    // The translator is a member, so its address stays valid for as long as the application holds
    // it.
    explicit LanguagePackTranslatorGuard(const char* pack) {
        translator.loadPack(pack);
        QCoreApplication::installTranslator(&translator);
    }
    // The destructor body runs before members are destroyed, so the translator is removed while it
    // still exists.
    ~LanguagePackTranslatorGuard() { QCoreApplication::removeTranslator(&translator); }
    LanguagePackTranslator translator;
};

} // namespace

// Each slot ending in _data fills a table, and the slot of the same name runs once per row,
// reading its columns with QFETCH.
class ResourcesTest : public QObject {
    Q_OBJECT
private slots:
    void numbersAreDecimalOrHexWithPrefix_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "16" << 16;
        QTest::newRow("hex") << "0x10" << 16;
        QTest::newRow("hex upper") << "0X1f" << 31;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("negative hex") << "-0x10" << -16;
        // A leading zero doesn't switch to octal: "010" reads as ten.
        QTest::newRow("leading zero is decimal") << "010" << 10;
        // Leading blanks are skipped and reading stops at the first non-digit, so " 7px" gives 7.
        QTest::newRow("trailing text") << " 7px" << 7;
        QTest::newRow("no digits") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        // A number too large for int is clamped to 2147483647 rather than wrapping.
        QTest::newRow("saturates") << "99999999999" << 2147483647;
    }
    void numbersAreDecimalOrHexWithPrefix() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(readAttributeNumber(text), value);
    }

    void pointsReadLikeScanf_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("point");
        QTest::newRow("both") << "4,6" << QPoint(4, 6);
        QTest::newRow("blanks and signs") << " -4, +6" << QPoint(-4, 6);
        // Each coordinate that isn't read keeps the default passed in, here 9: "4" fills only x.
        QTest::newRow("x only") << "4" << QPoint(4, 9);
        QTest::newRow("nothing") << "x,y" << QPoint(9, 9);
        QTest::newRow("bad y") << "4,y" << QPoint(4, 9);
        // Only ASCII digits and blanks: a full-width 2 is no digit, a thin space no blank.
        QTest::newRow("full-width digit") << QString::fromUtf16(u"4,\uFF12") << QPoint(4, 9);
        // The thin space stops reading before x, so both coordinates keep the default.
        QTest::newRow("thin space") << QString::fromUtf16(u"\u20094,6") << QPoint(9, 9);
    }
    void pointsReadLikeScanf() {
        QFETCH(QString, text);
        QFETCH(QPoint, point);
        QCOMPARE(readAttributePoint(text, QPoint(9, 9)), point);
    }

    void namedStringsAndColours() {
        ToolkitFixture tk;
        QCOMPARE(tk.resources.string("tip"), std::optional<QString>("Tip from the package"));
        QCOMPARE(tk.resources.resolveString("@string/tip"), QString("Tip from the package"));
        // An unknown reference resolves to an empty string, not to the reference text.
        QCOMPARE(tk.resources.resolveString("@string/none"), QString());
        // Text without the @string/ prefix is returned unchanged.
        QCOMPARE(tk.resources.resolveString("plain text"), QString("plain text"));
        QCOMPARE(tk.resources.color("accent"), std::optional<QColor>(QColor("#7C5CFF")));
        QVERIFY(!tk.resources.color("bad")); // an unreadable colour is left out
        QCOMPARE(tk.resources.resolveColor("@color/accent"), QColor("#7C5CFF"));
        // A literal colour is parsed directly rather than looked up.
        QCOMPARE(tk.resources.resolveColor("#102030"), QColor("#102030"));
        // An unknown colour name gives an invalid QColor, not black.
        QVERIFY(!tk.resources.resolveColor("@color/none").isValid());
    }

    void skinStateIsTheMatchingSlice_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("state");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QColor>("colour");
        // The "rgb" skin has three states, red, green and blue, one slice each.
        QTest::newRow("first") << "rgb" << 0 << 1.0 << QColor(Qt::red);
        QTest::newRow("middle") << "rgb" << 1 << 1.0 << QColor(Qt::green);
        QTest::newRow("last at 2x") << "rgb" << 2 << 2.0 << QColor(Qt::blue);
        QTest::newRow("beyond the last") << "rgb" << 7 << 1.0 << QColor(Qt::blue);
        QTest::newRow("below the first") << "rgb" << -1 << 1.0 << QColor(Qt::red);
        // A raster strip made for 2x picks its slice by state at either ratio.
        QTest::newRow("raster at 2x, state 1") << "wide2x" << 1 << 2.0 << QColor(Qt::black);
        QTest::newRow("raster at 2x, state 0") << "wide2x" << 0 << 1.0 << QColor(Qt::white);
    }
    void skinStateIsTheMatchingSlice() {
        QFETCH(QString, skin);
        QFETCH(int, state);
        QFETCH(qreal, dpr);
        QFETCH(QColor, colour);
        ToolkitFixture tk;
        auto s = tk.resources.skin(skin);
        QVERIFY(s);
        QCOMPARE(centreOf(*s, state, s->size(), dpr), colour);
        // The pixmap carries the ratio it was asked for, so callers get a high-density pixmap at
        // 2x.
        QCOMPARE(s->pixmap(state, s->size(), dpr).devicePixelRatio(), dpr);
    }

    void skinSizesAndMissingSkins() {
        ToolkitFixture tk;
        QCOMPARE(tk.resources.skin("rgb")->size(), QSize(10, 10));
        QCOMPARE(tk.resources.skin("rgb")->states(), 3);
        QCOMPARE(tk.resources.skin("rgb_vertical")->size(), QSize(30, 3));
        QCOMPARE(tk.resources.skin("wide2x")->size(), QSize(8, 4)); // 32 x 8 pixels at 2x
        // A skin whose image is missing and one whose state count is zero are both reported
        // absent, like an undefined name.
        QVERIFY(!tk.resources.skin("missing_image"));
        QVERIFY(!tk.resources.skin("zero_states"));
        QVERIFY(!tk.resources.skin("no_such_skin"));
    }

    void imagesAndIcons() {
        ToolkitFixture tk;
        QCOMPARE(tk.resources.image("img:rgb").size(), QSize(30, 10));
        // The ratio scales the image's pixel size: 30 by 10 becomes 60 by 20 at 2.0.
        QCOMPARE(tk.resources.image("img:rgb", 2.0).size(), QSize(60, 20));
        QCOMPARE(tk.resources.image("four").size(), QSize(64, 16)); // a skin's whole strip
        QVERIFY(tk.resources.image("img:none").isNull());
        // A name without the img: prefix is looked up as a skin, and an unknown skin gives a null
        // image.
        QVERIFY(tk.resources.image("none").isNull());
        QVERIFY(!tk.resources.icon("ICON_LOGO").isNull());
        // The bare name and the icon: prefixed lower-case name each find an icon.
        QVERIFY(!tk.resources.icon("icon:icon_logo").isNull());
        QVERIFY(tk.resources.icon("ICON_NONE").isNull());
    }

    void menuKindFollowsTheRootElement_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("kind");
        // Only the root element decides the kind: menu is classic, menuRoot and menuItem are
        // extended, and any other root is None.
        QTest::newRow("menu") << QByteArray("<menu/>") << int(MenuKind::Classic);
        QTest::newRow("menuRoot") << QByteArray("<menuRoot/>") << int(MenuKind::Extended);
        QTest::newRow("menuItem") << QByteArray("<menuItem/>") << int(MenuKind::Extended);
        QTest::newRow("other") << QByteArray("<popup/>") << int(MenuKind::None);
        QTest::newRow("not xml") << QByteArray("<menu") << -1;
    }
    void menuKindFollowsTheRootElement() {
        QFETCH(QByteArray, xml);
        QFETCH(int, kind);
        auto k = menuKindOf(xml);
        // Unparsable XML gives an empty optional, mapped to -1 so it can share the int column.
        QCOMPARE(k ? int(*k) : -1, kind);
    }

    void menusCarryTheirCommandIds() {
        ToolkitFixture tk;
        QWidget owner;
        // The unique_ptr is declared after owner, so the menu is destroyed before its owner
        // widget.
        std::unique_ptr<QMenu> classic(buildMenu(*tk.resources.read("SMENU:classic"), &owner));
        QVERIFY(classic);
        // The submenu's id 7 is missing here because ids() skips submenu entries; it is checked on
        // the submenu itself.
        QCOMPARE(ids(*classic), QList<int>({1, 6}));
        QCOMPARE(classic->actions().at(0)->text(), QString("Check firmware"));
        QVERIFY(classic->actions().at(1)->isSeparator());
        QMenu* sub = classic->actions().at(2)->menu();
        QVERIFY(sub);
        QCOMPARE(ids(*sub), QList<int>({7}));
        QCOMPARE(sub->actions().at(0)->text(), QString("Inner"));

        // The type prefix is accepted in lower case as well.
        std::unique_ptr<QMenu> extended(buildMenu(*tk.resources.read("smenuex:extended"), &owner));
        QVERIFY(extended);
        QCOMPARE(ids(*extended), QList<int>({1, 6}));
        // A root that isn't a menu, and XML that doesn't parse, both make buildMenu return null.
        QVERIFY(!buildMenu(*tk.resources.read("SMENU:other"), &owner));
        QVERIFY(!buildMenu(*tk.resources.read("SMENU:broken"), &owner));
    }

    void menusAreTranslatedAgainAfterASwitch() {
        ToolkitFixture tk;
        std::unique_ptr<QMenu> menu(buildMenu(*tk.resources.read("SMENU:classic"), nullptr));
        // The pack is installed after the menu was built, so the menu still holds its source text
        // until it is retranslated.
        LanguagePackTranslatorGuard guard(R"(<t><language name="cn"><context name="menu">
            <item src="Exit" tr="退出"/></context></language></t>)");
        retranslateMenu(*menu);
        QCOMPARE(menu->actions().last()->text(), QString::fromUtf8("退出"));
        // Retranslating changes only the text: the command id stays 6.
        QCOMPARE(menuCommandId(menu->actions().last()), 6);
    }

    void styleSheetPointsIntoThePackage() {
        ToolkitFixture tk;
        const QString sheet = tk.resources.styleSheet();
        // Every @package/ placeholder in the sheet is replaced by the package folder's path.
        QVERIFY(!sheet.contains("@package/"));
        QVERIFY(sheet.contains(QString::fromStdString(testPackageFolder().string()) +
                               "/image/rgb.svg"));
    }

    void shippedPackageHasEveryResourceKind() {
        ToolkitFixture tk(shippedPackageFolder());
        const auto& r = tk.resources;
        for (const char* name : {"UIDEF:XML_INIT", "values:string", "values:color", "values:skin",
                                 "translator:lang_cn", "translator:lang_en", "SMENU:menu_tray",
                                 "SMENUEX:menu_more", "ICON:ICON_LOGO"})
            QVERIFY2(r.read(name), name);
        QVERIFY(!r.icon("ICON_LOGO").isNull());
        QVERIFY(r.styleSheet().contains("QPushButton"));
        // The dark palette takes its colours from the package, so the shipped values are checked
        // here.
        QCOMPARE(darkPalette(r).color(QPalette::Window), QColor("#14161B"));
        QCOMPARE(darkPalette(r).color(QPalette::Highlight), QColor("#7C5CFF"));
        // Firmware check 1, exit 6; the tray's menu shows the window too (9), its one way there
        // besides a left click.
        for (const auto& [menu, commands] : {std::pair{"SMENU:menu_tray", QList<int>{9, 1, 6}},
                                             std::pair{"SMENUEX:menu_more", QList<int>{1, 6}}}) {
            // With no parent widget, the unique_ptr alone owns the menu.
            std::unique_ptr<QMenu> m(buildMenu(*r.read(menu), nullptr));
            QVERIFY2(m, menu);
            QCOMPARE(ids(*m), commands);
        }
        // Each menu's kind matches the resource type it is stored under.
        QCOMPARE(menuKindOf(*r.read("SMENU:menu_tray")), std::optional(MenuKind::Classic));
        QCOMPARE(menuKindOf(*r.read("SMENUEX:menu_more")), std::optional(MenuKind::Extended));
    }

    void everyShippedSkinLoads() {
        ToolkitFixture tk(shippedPackageFolder());
        pugi::xml_document doc;
        auto text = tk.resources.package().read("values:skin");
        QVERIFY(text && doc.load_buffer(text->data(), text->size()));
        int count = 0;
        // Each child of the skin document's root defines one skin, and its name and state count
        // are read straight from the XML to compare with the loader.
        for (auto def : doc.document_element().children()) {
            const QString name = QString::fromUtf8(def.attribute("name").as_string());
            auto skin = tk.resources.skin(name);
            QVERIFY2(skin, qPrintable(name));
            QCOMPARE(skin->states(), def.attribute("states").as_int());
            // The last state is drawn at 2x to show the strip is long enough for every declared
            // state.
            QVERIFY(!skin->pixmap(skin->states() - 1, skin->size(), 2.0).isNull());
            ++count;
        }
        // The count guards against an empty or unread document passing with no skin checked.
        QVERIFY(count > 10);
    }
};

// The moc include below is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
