// A package with hostile files in it: FIFOs, links to a device or to files elsewhere, files far
// too large, documents nested far too deep. Each resource kind refuses them through the code that
// really reads it, promptly and with the file named. A FIFO opened for reading would block: a
// failure here may show as a hang rather than as a message.
#include "support/DeviceNode.h"
#include "support/ToolkitFixture.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/CoordButtonImageAttributes.h"
#include "ui/controls/PositionsFile.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/MenuResource.h"
#include "ui/toolkit/XmlDepth.h"

#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace keylume::ui;
using namespace keylume::ui::test;
namespace fs = std::filesystem;

namespace {

// A program folder holding a copy of the shipped package.
struct ProgramCopy {
    ProgramCopy() { fs::copy(shippedPackageFolder(), uires(), fs::copy_options::recursive); }
    fs::path folder() const { return dir.path().toStdString(); }
    fs::path uires() const { return folder() / "uires"; }
    QTemporaryDir dir;
    QTemporaryDir outside; // beside the program folder, not in it
};

// One resource kind, as the window reads it: true when the reader got something.
struct Kind {
    const char* file; // below uires/
    std::function<bool(const fs::path& program)> read;
};

std::optional<ResourcePackage> package(const fs::path& program) {
    return ResourcePackage::open(program / "uires");
}

std::vector<Kind> kinds() {
    return {
        {"index.xml", [](const fs::path& p) { return package(p).has_value(); }},
        {"values/string.xml",
         [](const fs::path& p) { return !package(p)->namedStrings().empty(); }},
        {"layout/main.ui",
         [](const fs::path& p) {
             return ToolkitFixture(p / "uires").load("XML_MAINWND") != nullptr;
         }},
        {"menu/menu_tray.xml",
         [](const fs::path& p) {
             UiResources resources(*package(p));
             std::unique_ptr<QMenu> menu(
                 buildMenu(resources.read("SMENU:menu_tray").value_or(""), nullptr));
             return menu != nullptr;
         }},
        {"translator/lang_en.xml",
         [](const fs::path& p) { return package(p)->read("translator:lang_en").has_value(); }},
        {"style/dark.qss",
         [](const fs::path& p) { return !UiResources(*package(p)).styleSheet().isEmpty(); }},
        {"uidef/init.xml",
         [](const fs::path& p) { return !UiResources(*package(p)).styleSheet().isEmpty(); }},
        {"image/keyboard_bg@2x.png",
         [](const fs::path& p) {
             ToolkitFixture tk(p / "uires");
             CoordButtonImage picture;
             picture.setProperty("bg", "img:keyboard_bg");
             applyCoordButtonImageAttributes(picture, ControlAttributes(picture), tk.context);
             return !picture.backgroundPicture().isNull();
         }},
        {"image/logo.svg",
         [](const fs::path& p) { return !UiResources(*package(p)).icon("ICON_LOGO").isNull(); }},
        {"xml/keyboard_ansi104.xml",
         [](const fs::path& p) {
             return loadProgramPositionsFile(p, "uires/xml/keyboard_ansi104.xml").has_value();
         }},
    };
}

enum class Form { Fifo, DeviceLink, OutsideLink, TooLarge };

const char* formName(Form form) {
    switch (form) {
    case Form::Fifo:
        return "FIFO";
    case Form::DeviceLink:
        return "link to a device";
    case Form::OutsideLink:
        return "link outside";
    case Form::TooLarge:
        return "too large";
    }
    return "";
}

// Puts form in place of file; returns how its refusal is worded.
QString makeHostile(const ProgramCopy& program, const fs::path& file, Form form) {
    fs::remove(file);
    switch (form) {
    case Form::Fifo:
        ::mkfifo(file.c_str(), 0600);
        return "it is not a regular file";
    case Form::DeviceLink:
        keylume::test_support::makeDeviceNode(fs::path(program.outside.path().toStdString()) /
                                              "zero");
        fs::create_symlink(fs::path(program.outside.path().toStdString()) / "zero", file);
        return "it leads outside its folder";
    case Form::OutsideLink: {
        // A readable copy of the same file, but outside the package.
        const fs::path elsewhere = fs::path(program.outside.path().toStdString()) / "elsewhere";
        fs::copy_file(shippedPackageFolder() / fs::relative(file, program.uires()), elsewhere);
        fs::create_symlink(elsewhere, file);
        return "it leads outside its folder";
    }
    case Form::TooLarge:
        std::ofstream(file).close();
        fs::resize_file(file, ResourcePackage::kLargestFile + 1); // sparse: costs no disk
        return "it is larger than 16 MiB";
    }
    return {};
}

QByteArray nested(const char* open, const char* close, int depth) {
    QByteArray xml;
    for (int i = 0; i < depth; ++i)
        xml += open;
    for (int i = 0; i < depth; ++i)
        xml += close;
    return xml;
}

} // namespace

class HostilePackageTest : public QObject {
    Q_OBJECT
private slots:
    void theShippedPackageReadsThroughEveryKind() {
        ProgramCopy program;
        for (const Kind& kind : kinds())
            QVERIFY2(kind.read(program.folder()), kind.file);
        // The program folder reached through a link is still itself.
        const fs::path link = program.folder() / "through-link";
        fs::create_directory_symlink(program.folder(), link);
        for (const Kind& kind : kinds())
            QVERIFY2(kind.read(link), kind.file);
        // As installed: the program folder's uires is a link to the package kept elsewhere.
        QTemporaryDir installed;
        const fs::path installedFolder = installed.path().toStdString();
        fs::create_directory_symlink(program.uires(), installedFolder / "uires");
        for (const Kind& kind : kinds())
            QVERIFY2(kind.read(installedFolder), kind.file);
        // A link that stays inside the package is followed.
        fs::remove(program.uires() / "style/dark.qss");
        fs::copy_file(shippedPackageFolder() / "style/dark.qss", program.uires() / "dark.qss");
        fs::create_symlink("../dark.qss", program.uires() / "style/dark.qss");
        QVERIFY(!UiResources(*package(program.folder())).styleSheet().isEmpty());
    }

    void everyKindRefusesHostileFilesAndNamesThem() {
        for (Form form : {Form::Fifo, Form::DeviceLink, Form::OutsideLink, Form::TooLarge}) {
            for (const Kind& kind : kinds()) {
                ProgramCopy program;
                const fs::path file = program.uires() / kind.file;
                const QString why = makeHostile(program, file, form);
                QTest::ignoreMessage(
                    QtWarningMsg,
                    QRegularExpression(QRegularExpression::escape(QString::fromStdString(
                                           fs::path(kind.file).filename().string())) +
                                       "\" was not read: " + why));
                const QByteArray what = QByteArray(kind.file) + ", " + formName(form);
                QVERIFY2(!kind.read(program.folder()), what.constData());
            }
        }
    }

    void indexRefusalIsGivenToTheCaller() {
        ProgramCopy program;
        makeHostile(program, program.uires() / "index.xml", Form::Fifo);
        std::string problem;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("index.xml\" was not read"));
        QVERIFY(!ResourcePackage::open(program.uires(), &problem));
        const QString expected = "\"" +
                                 QString::fromStdString((program.uires() / "index.xml").string()) +
                                 "\" was not read: it is not a regular file";
        QCOMPARE(QString::fromStdString(problem), expected);
        // The window's toolkit passes it on for the start-up message.
        problem.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("index.xml\" was not read"));
        QVERIFY(!WindowToolkit::open(program.folder(), &problem));
        QCOMPARE(QString::fromStdString(problem), expected);
    }

    void positionsPathNeverLeavesTheProgramFolder() {
        ProgramCopy program;
        QCOMPARE(positionsFilePath(program.folder(), "../../../etc/passwd"), fs::path());
        QCOMPARE(positionsFilePath(program.folder(), "uires/../../x.xml"), fs::path());
        QCOMPARE(positionsFilePath(program.folder(), ".."), fs::path());
        QCOMPARE(positionsFilePath(program.folder(), "/"), fs::path());
        QCOMPARE(positionsFilePath(program.folder(), "uires/../uires/xml/k.xml"),
                 program.folder() / "uires/xml/k.xml");
        // A link out of the package is named but not read.
        fs::create_directory_symlink("/etc", program.uires() / "etc");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("passwd\" was not read: it leads outside"));
        QVERIFY(!loadProgramPositionsFile(program.folder(), "uires/etc/passwd"));
        // So is one to the program folder's other files: the package is the positions' folder.
        std::ofstream(program.folder() / "positions.xml") << "<positions><key id='1'/></positions>";
        fs::create_symlink("../../positions.xml", program.uires() / "xml/mine.xml");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("mine.xml\" was not read: it leads outside"));
        QVERIFY(!loadProgramPositionsFile(program.folder(), "uires/xml/mine.xml"));
        QCOMPARE(loadProgramPositionsFile(program.folder(), "positions.xml").value().size(),
                 size_t{1});
    }

    void documentsNestedTooDeepAreRefused() {
        QVERIFY(!nestedDeeperThan(nested("<a>", "</a>", kDeepestDocument)));
        QVERIFY(nestedDeeperThan(nested("<a>", "</a>", kDeepestDocument + 1)));
        QVERIFY(nestedDeeperThan("<a><b/><b><c/></b></a>", 2)); // closed siblings count once
        QVERIFY(!nestedDeeperThan("<a><b/><b><c/></b></a>", 3));

        // Deep enough to overflow the stack of Qt's .ui reader, or to build menus for minutes.
        ToolkitFixture tk(shippedPackageFolder());
        LayoutLoader loader(tk.registry, tk.context, tk.ids);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("layout refused: .*256 levels deep"));
        QVERIFY(!loader.loadLayoutText("<ui version=\"4.0\">" +
                                       nested("<widget class=\"QWidget\">", "</widget>", 50000) +
                                       "</ui>"));
        QVERIFY(loader.lastError().contains("more than 256 levels deep"));

        const QByteArray menu =
            "<menu>" + nested("<item text=\"x\">", "</item>", 50000) + "</menu>";
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("menu refused"));
        QVERIFY(!menuKindOf(menu));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("menu refused"));
        QVERIFY(!buildMenu(menu, nullptr));
    }
};

QTEST_MAIN(HostilePackageTest)
#include "tst_hostilepackage.moc"
