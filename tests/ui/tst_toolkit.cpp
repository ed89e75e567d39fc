/*
 * Checks the toolkit pieces that work without the program's window: resource lookup in a package
 * folder through its index file, language-pack translation and its use by Qt and by Qt's own
 * texts, and the single-instance claim. The claim is tested in sequence, from other threads, with
 * a stale channel and with many starts at the same moment. Package and instance tests build their
 * files in a fresh QTemporaryDir through writeFile. The translator tests install their translator
 * on the application and remove it before they end.
 */
#include "ui/toolkit/LanguagePackTranslator.h"
#include "ui/toolkit/QtTranslations.h"
#include "ui/toolkit/ResourcePackage.h"
#include "ui/toolkit/SingleInstance.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <QThread>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <vector>

using namespace keylume::ui;
namespace fs = std::filesystem;

namespace {
// Parent folders are created first, and the file is written in binary mode so the text lands byte
// for byte.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
} // namespace

class ToolkitTest : public QObject {
    Q_OBJECT
private slots:
    // The index maps a type and a name to a file, and read and find take a "type:name" key in any
    // letter case. Entries whose file leaves the folder, through .. or an absolute path, are not
    // found. instanceName comes out as the value of the alpha item in the values:string file.
    void resourcesAreFoundByTypeAndNameIgnoringCase() {
        QTemporaryDir dir;
        fs::path root = dir.path().toStdString();
        writeFile(root / "index.xml", R"(<resources>
<resource type="UIDEF" name="XML_INIT" file="init.xml"/>
<resource type="values" name="string" file="values/s.xml"/>
<resource type="values" name="evil" file="../outside.xml"/>
<resource type="values" name="abs" file="/etc/passwd"/>
</resources>)");
        writeFile(root / "init.xml", "<init/>");
        writeFile(
            root / "values/s.xml",
            R"(<string><item name="zeta" value="z"/><item name="alpha" value="inst"/></string>)");
        auto pkg = ResourcePackage::open(root);
        QVERIFY(pkg);
        QCOMPARE(pkg->read("uidef:xml_init").value_or(""), std::string("<init/>"));
        QCOMPARE(pkg->read("UIDEF:XML_INIT").value_or(""), std::string("<init/>"));
        QVERIFY(!pkg->find("values:evil")); // entries leaving the package are ignored
        QVERIFY(!pkg->find("values:abs"));
        QVERIFY(!pkg->find("layout:missing"));
        QCOMPARE(pkg->instanceName().value_or(""), std::string("inst"));
        // A folder that does not exist yields no package.
        QVERIFY(!ResourcePackage::open(root / "nowhere"));
    }

    void shippedPackageHasStringsAndBothLanguages() {
        auto pkg = ResourcePackage::open(fs::path(KEYLUME_SOURCE_DIR) / "uires");
        QVERIFY(pkg);
        QVERIFY(pkg->instanceName().has_value());
        // Each shipped language file must be readable and accepted by loadPack.
        for (const char* name : {"translator:lang_en", "translator:lang_cn"}) {
            LanguagePackTranslator t;
            auto text = pkg->read(name);
            QVERIFY2(text, name);
            QVERIFY2(t.loadPack(*text), name);
        }
    }

    void translatorLooksUpContextThenUnnamedContext() {
        LanguagePackTranslator t;
        // A pack without a language and text that is not XML are both refused.
        QVERIFY(!t.loadPack("<translator/>"));
        QVERIFY(!t.loadPack("not xml <"));
        QVERIFY(t.loadPack(R"(<translator><language name="cn">
<context name="Dlg"><item src="OK" tr="确定"/></context>
<context name=""><item src="Warning" tr="警告"/><item src="OK" tr="好"/></context>
</language></translator>)"));
        QCOMPARE(t.languageName(), QString("cn"));
        // Lookup tries the named context first and falls back to the unnamed one. So "OK" in Dlg
        // keeps its own text, "OK" in Other takes the unnamed one, and "Warning" in Dlg falls back
        // as well.
        QCOMPARE(t.translate("Dlg", "OK"), QString::fromUtf8("确定"));
        QCOMPARE(t.translate("Other", "OK"), QString::fromUtf8("好"));
        QCOMPARE(t.translate("Dlg", "Warning"), QString::fromUtf8("警告"));
        QVERIFY(t.translate("Dlg", "Missing").isEmpty());

        QCoreApplication::installTranslator(&t);
        QCOMPARE(QCoreApplication::translate("Dlg", "OK"), QString::fromUtf8("确定"));
        // The translator returns an empty string for an unknown text, and once it is installed, Qt
        // then shows the source text.
        QCOMPARE(QCoreApplication::translate("Dlg", "Missing"), QString("Missing"));
        QCoreApplication::removeTranslator(&t);
    }

    void secondClaimAsksTheFirstToComeForward() {
        QTemporaryDir dir;
        SingleInstance first("test-instance", dir.path());
        QSignalSpy spy(&first, &SingleInstance::activationRequested);
        QVERIFY(first.claim());

        // The second claim blocks in its own connect, so the first answers once the loop runs.
        // The desktop's activation token goes along; one that is no printable word does not.
        for (const QString& token :
             {QString(), QString("kwin-12_ab:3"), QString("a b\nactivate")}) {
            // This starts as true, so a second claim that never ran fails the check below.
            bool secondResult = true;
            // The second instance claims from a zero-time timer, which runs inside spy.wait on
            // this same thread.
            QTimer::singleShot(0, [&] {
                SingleInstance second("test-instance", dir.path());
                secondResult = second.claim(SingleInstance::Start::Shown, token);
            });
            QVERIFY(spy.wait(5000));
            QVERIFY(!secondResult);
            // takeFirst consumes the signal so that the next spy.wait waits for a new one. A token
            // containing a space is expected to arrive empty, as with the third one, while a plain
            // token arrives unchanged.
            QCOMPARE(spy.takeFirst().at(0).toString(), token.contains(' ') ? QString() : token);
        }
    }

    // A hidden start (the keyboard arriving) finds the running instance and leaves its window
    // alone; once that instance is ending, a hidden start waits and takes its place.
    void hiddenStartIsQuietAndTakesOverFromAnEndingInstance() {
        QTemporaryDir dir;
        auto first = std::make_unique<SingleInstance>("hidden", dir.path());
        QSignalSpy spy(first.get(), &SingleInstance::activationRequested);
        QVERIFY(first->claim());

        bool quiet = true;
        std::unique_ptr<QThread> start(QThread::create([&] {
            quiet = SingleInstance("hidden", dir.path()).claim(SingleInstance::Start::Hidden);
        }));
        start->start();
        QTRY_VERIFY(start->isFinished());
        QVERIFY(!quiet);
        // processEvents delivers any signal still queued before the count is checked, so a late
        // activation would still be seen.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);

        // Once the first has stopped answering, it still holds its claim until it is destroyed.
        first->stopAnswering();
        bool tookOver = false;
        // The latch makes sure the next instance exists and is about to claim when the first is
        // destroyed. Its claim may come before or after that point, and either way it must take
        // over within the wait.
        std::latch asking(2);
        start.reset(QThread::create([&] {
            SingleInstance next("hidden", dir.path());
            asking.arrive_and_wait();
            tookOver = next.claim(SingleInstance::Start::Hidden);
        }));
        start->start();
        asking.arrive_and_wait();
        first.reset(); // the first has ended meanwhile: its lock is free
        QVERIFY(start->wait(15000));
        QVERIFY(tookOver);
    }

    void staleChannelOfACrashedInstanceIsReplaced() {
        QTemporaryDir dir;
        SingleInstance probe("stale", dir.path());
        // A plain file is left where the channel would be, as an instance that crashed would leave
        // it; a new claim must still succeed.
        writeFile(probe.socketPath().toStdString(), "left over");
        SingleInstance fresh("stale", dir.path());
        QVERIFY(fresh.claim());
    }

    // Programs started at the same moment: exactly one stays, however their steps interleave.
    // Each start runs on a thread of its own and claims when all are ready; the one that won keeps
    // its claim until every other has decided.
    void simultaneousStartsLeaveExactlyOneRunning() {
        QTemporaryDir dir;
        constexpr int kRounds = 60;
        constexpr int kStarts = 6;
        for (int round = 0; round < kRounds; ++round) {
            // The ready latch lines all six threads up so their claims start together. The decided
            // latch keeps the winner's instance alive until every thread has claimed, so no late
            // thread can win after the winner's destructor frees the claim.
            std::latch ready(kStarts);
            std::latch decided(kStarts);
            std::atomic<int> running{0};
            std::vector<std::unique_ptr<QThread>> starts;
            for (int i = 0; i < kStarts; ++i) {
                starts.emplace_back(QThread::create([&] {
                    SingleInstance instance("race", dir.path());
                    ready.arrive_and_wait();
                    if (instance.claim())
                        ++running;
                    decided.arrive_and_wait();
                }));
                starts.back()->start();
            }
            for (auto& start : starts)
                QVERIFY(start->wait(20000));
            // The count of winning claims must be exactly 1 in each of the 60 rounds.
            QCOMPARE(running.load(), 1);
        }
    }

    // Qt's own texts (file dialogs, message boxes) follow the language pack, switch by switch;
    // without Qt's translation file the program runs on with them in English.
    void qtsOwnTextsFollowTheLanguageShown() {
        // Builds a minimal pack whose language name is the argument and which holds one
        // unnamed-context item.
        const auto pack = [](const char* language) {
            return QString(R"(<t><language name="%1"><context name=""><item src="Exit" tr="x"/>
                </context></language></t>)")
                .arg(language)
                .toStdString();
        };
        LanguagePackTranslator translator;
        QtTranslations qtTexts(translator);
        // This second QtTranslations points at a folder that does not exist, so it must load no
        // file.
        QtTranslations nowhere(translator, QStringLiteral("/nonexistent"));
        // The pack is swapped while the translator is removed and then installed again.
        const auto show = [&](const char* language) {
            QCoreApplication::removeTranslator(&translator);
            QVERIFY(translator.loadPack(pack(language)));
            QCoreApplication::installTranslator(&translator);
        };
        show("cn");
        QVERIFY(nowhere.loadedFile().isEmpty());
        // The test is skipped, not failed, when Qt's Chinese translation file is not installed.
        if (qtTexts.loadedFile().isEmpty())
            QSKIP("Qt's Chinese texts (qtbase_zh_CN.qm, Debian package qt6-translations-l10n) "
                  "are not installed");
        QVERIFY(qtTexts.loadedFile().endsWith("qtbase_zh_CN.qm"));
        {
            // These widgets live in an inner scope, so they are gone before the language switches
            // back.
            QMessageBox box;
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("取消"));
            QFileDialog files;
            files.setOption(QFileDialog::DontUseNativeDialog);
            auto* buttons = files.findChild<QDialogButtonBox*>();
            QVERIFY(buttons);
            QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("取消"));
            auto* fileName = files.findChild<QLabel*>("fileNameLabel");
            // The file name label must no longer contain the English word "File".
            QVERIFY(fileName && !fileName->text().contains("File"));
        }
        show("en");
        // Switching to English must unload Qt's translation file, so standard buttons read in
        // English again.
        QVERIFY(qtTexts.loadedFile().isEmpty());
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Cancel"));
        QCoreApplication::removeTranslator(&translator);
    }
};

QTEST_MAIN(ToolkitTest)
#include "tst_toolkit.moc"
