// Starts the real window program twice in a temporary program folder.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace fs = std::filesystem;

class StartupTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir folder_;
    QTemporaryDir runtime_;

    QProcess* start(const QStringList& extra) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(QDir::tempPath()); // files must still come from the program folder
        p->start(QString(KEYLUME_PROGRAM_DIR) + "/keylume",
                 QStringList{"--simulate", "--folder", folder_.path()} + extra);
        return p;
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid() && runtime_.isValid());
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fs::path bin = KEYLUME_PROGRAM_DIR;
        fs::path dst = folder_.path().toStdString();
        fs::copy_file(bin / "config.xml", dst / "config.xml");
        fs::copy(bin / "uires", dst / "uires", fs::copy_options::recursive);
    }

    void secondStartHandsOverAndExitsZero() {
        QProcess* first = start({"-hid"});
        QVERIFY(first->waitForStarted());
        // The first instance is up once its channel exists.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(runtime_.path()).entryList({"*.instance"}, QDir::System).isEmpty(), 10000);

        QProcess* second = start({});
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        first->terminate();
        QVERIFY(first->waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
