// A bound key's tooltip names the kind of binding and how it plays, in both languages.

#include "binding/KeyBinding.h"
#include "ui/main/BindingLabel.h"
#include "ui/toolkit/LanguagePackTranslator.h"
#include "ui/toolkit/ResourcePackage.h"

#include "support/ToolkitFixture.h"

#include <QtTest>

using namespace keylume;
using namespace keylume::ui;

// QTest data columns and QFETCH need a registered metatype, so KeyBinding can serve as a column
// type only with this declaration.
Q_DECLARE_METATYPE(keylume::KeyBinding)

namespace {

// Every row's binding shares code 0x70004; only the key name, kind, play mode, repeat count and
// group vary, and the expected labels differ only in those.
KeyBinding binding(const char* key, BindingKind kind, PlayMode play, uint32_t repeat,
                   const char* group) {
    KeyBinding b;
    b.code = 0x70004;
    b.name = key;
    b.type = kind;
    b.play = play;
    b.repeat = repeat;
    b.group = group;
    return b;
}

// Key "G" and group "Build" for every macro row; repeat defaults to 1, which the "once" row
// expects as "(once)", while 3 reads "(3 times)".
KeyBinding macro(PlayMode play, uint32_t repeat = 1) {
    return binding("G", BindingKind::Macro, play, repeat, "Build");
}

// Paste as config.xml has it: Left Control and V down, then both up.
KeyBinding paste() {
    // A function-key binding whose expected label shows its steps as "Ctrl+V" and its group
    // through the translation, "Paste" becoming 粘贴 in Chinese.
    KeyBinding b = binding("F5", BindingKind::FunctionKey, PlayMode::Count, 1, "Paste");
    b.addStep(0x700E0, 1, 1);
    b.addStep(0x70019, 1, 1);
    b.addStep(0x700E0, 0, 0);
    b.addStep(0x70019, 0, 0);
    return b;
}

} // namespace

class BindingLabelTest : public QObject {
    Q_OBJECT
private slots:
    void saysKindAndPlayMode_data() {
        QTest::addColumn<KeyBinding>("binding");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("toggle") << macro(PlayMode::Toggle) << "G : Macro \"Build\" (toggle)"
                                << "G : 宏“Build”（切换）";
        QTest::newRow("once") << macro(PlayMode::Count) << "G : Macro \"Build\" (once)"
                              << "G : 宏“Build”（一次）";
        QTest::newRow("three times") << macro(PlayMode::Count, 3) << "G : Macro \"Build\" (3 times)"
                                     << "G : 宏“Build”（3 次）";
        QTest::newRow("while held")
            << macro(PlayMode::WhileHeld) << "G : Macro \"Build\" (while held)"
            << "G : 宏“Build”（按住时）";
        QTest::newRow("until another key")
            << macro(PlayMode::UntilOtherKey) << "G : Macro \"Build\" (until another key)"
            << "G : 宏“Build”（直到按下其他键）";
        QTest::newRow("until any key")
            << macro(PlayMode::UntilAnyKey) << "G : Macro \"Build\" (until any key)"
            << "G : 宏“Build”（直到按下任意键）";
        QTest::newRow("until replaced")
            << macro(PlayMode::UntilReplaced) << "G : Macro \"Build\" (until replaced)"
            << "G : 宏“Build”（直到被替换）";
        // A play mode value outside the named ones drops the bracketed part but keeps the kind and
        // group.
        QTest::newRow("unknown play mode")
            << macro(static_cast<PlayMode>(7)) << "G : Macro \"Build\""
            << "G : 宏“Build”";
        QTest::newRow("combination") << paste() << "F5 : Paste (Ctrl+V)"
                                     << "F5 : 粘贴（Ctrl+V）";
        QTest::newRow("single key")
            << binding("A", BindingKind::SingleKey, PlayMode::Direct, 1, "B") << "A : B"
            << "A : B";
        QTest::newRow("media key")
            << binding("F2", BindingKind::MediaKey, PlayMode::Direct, 1, "Mute")
            << "F2 : Media key \"Mute\""
            << "F2 : 媒体键“静音”";
        // With an empty group the label is the key name alone, with no " : " separator, in both
        // languages.
        QTest::newRow("no label") << binding("Q", BindingKind::Macro, PlayMode::Toggle, 1, "")
                                  << "Q"
                                  << "Q";
    }
    void saysKindAndPlayMode() {
        QFETCH(KeyBinding, binding);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        auto package = ResourcePackage::open(test::shippedPackageFolder());
        QVERIFY(package);
        for (const char* pack : {"translator:lang_en", "translator:lang_cn"}) {
            LanguagePackTranslator translator;
            // A missing pack reaches loadPack as empty text, and the row stops at this QVERIFY if
            // loading fails.
            QVERIFY(translator.loadPack(package->read(pack).value_or("")));
            QCoreApplication::installTranslator(&translator);
            const QString shown = bindingLabel(binding);
            // Removed before comparing, since a failing QCOMPARE returns at once and would skip
            // this call; the next pack then starts with only its own translator installed.
            QCoreApplication::removeTranslator(&translator);
            // A pack name ending in "cn" selects the Chinese column, the other the English one.
            QCOMPARE(shown, QByteArray(pack).endsWith("cn") ? chinese : english);
        }
    }
};

QTEST_MAIN(BindingLabelTest)
#include "tst_bindinglabel.moc"
