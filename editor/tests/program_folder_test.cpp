// The program folder: where an installed editor works (the user's data
// folder), laying the build kit into a build folder from a read-only copy,
// and `vantrel` itself with a fresh --root, as scripts run it.
#include "CoreTestSupport.h"
#include "core/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <ostream>
#include <pwd.h>
#include <unistd.h>

using namespace vantrel;

// Failures show texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Every file under `folder` with its bytes, to show nothing changed there.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = ReadFile(path);
    }
    return files;
}

// Sets an environment variable for one scope (unset when `value` is null).
class Env {
public:
    Env(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~Env() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// An installed kit split as `cmake --install` lays it: the programs in one
// read-only tree, the data in another, each laid out like a build folder.
class LayKit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        programs_ = dir_.filePath("lib/vantrel/Build");
        data_ = dir_.filePath("share/vantrel/Build");
        build_ = dir_.filePath("home/vantrel/Build");
        Write(programs_ + "/Tools/Build", "#!/bin/sh\necho kit\n");
        QFile::setPermissions(programs_ + "/Tools/Build", QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                              QFileDevice::ReadOther | QFileDevice::ExeOther);
        Write(programs_ + "/Tools/packer", "packer");
        QFile::setPermissions(programs_ + "/Tools/packer", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        Write(data_ + "/Tools/Corvane.inc", "pattern = 1\n");
        Write(data_ + "/Tools/models/86.inc", "nested\n");
        Write(data_ + "/Patterns.inc", "Circle:\n");
        images_ = {data_, programs_};
    }
    QString Lay(bool replaceUnrecorded = true) { return ProgramFolder::LayKit(images_, build_, replaceUnrecorded); }
    QString Tools(const QString& name) const { return build_ + "/Tools/" + name; }

    QTemporaryDir dir_;
    QString programs_, data_, build_;
    QStringList images_;
};

} // namespace

TEST_F(LayKit, LaysEveryPartIntoAnEmptyBuildFolderAndWritesNothingIntoTheImages) {
    const auto before = Snapshot(dir_.filePath("lib")), beforeData = Snapshot(dir_.filePath("share"));
    ASSERT_EQ(Lay(), "");
    EXPECT_EQ(ReadFile(Tools("Build")), "#!/bin/sh\necho kit\n");
    EXPECT_EQ(ReadFile(Tools("packer")), "packer");
    EXPECT_EQ(ReadFile(Tools("Corvane.inc")), "pattern = 1\n");
    EXPECT_EQ(ReadFile(Tools("models/86.inc")), "nested\n");
    EXPECT_EQ(ReadFile(build_ + "/Patterns.inc"), "Circle:\n");
    // Programs stay programs, and the user may replace their copies.
    for (const char* program : {"Build", "packer"}) {
        const QFileInfo laid(Tools(program));
        EXPECT_TRUE(laid.isExecutable()) << program;
        EXPECT_TRUE(laid.permissions() & QFileDevice::WriteOwner) << program;
    }
    EXPECT_FALSE(QFileInfo(Tools("Corvane.inc")).isExecutable());
    // The record of the laying is hidden from the kit folder's listing.
    EXPECT_TRUE(QFile::exists(Tools(ProgramFolder::KitStampName)));
    EXPECT_EQ(QDir(build_ + "/Tools").entryList(QDir::Files, QDir::Name),
              QStringList({"Build", "Corvane.inc", "packer"}));
    EXPECT_EQ(Snapshot(dir_.filePath("lib")), before);
    EXPECT_EQ(Snapshot(dir_.filePath("share")), beforeData);
}

TEST_F(LayKit, LaysAgainOnlyWhenTheInstalledKitChangedOrALaidFileIsGone) {
    ASSERT_EQ(Lay(), "");
    // Unchanged images: the user's copy stays as it is.
    Write(Tools("Corvane.inc"), "mine\n");
    ASSERT_EQ(Lay(), "");
    EXPECT_EQ(ReadFile(Tools("Corvane.inc")), "mine\n");

    // An updated kit (new content, size and time) replaces every copy.
    Write(data_ + "/Tools/Corvane.inc", "pattern = 2 (updated)\n");
    ASSERT_EQ(Lay(), "");
    EXPECT_EQ(ReadFile(Tools("Corvane.inc")), "pattern = 2 (updated)\n");

    // A file the kit no longer has goes; one it gained comes.
    ASSERT_TRUE(QFile::remove(data_ + "/Tools/models/86.inc"));
    Write(programs_ + "/Tools/helper", "new");
    ASSERT_EQ(Lay(), "");
    EXPECT_FALSE(QFile::exists(Tools("models/86.inc")));
    EXPECT_EQ(ReadFile(Tools("helper")), "new");

    // A laid file the user removed is laid again.
    ASSERT_TRUE(QFile::remove(build_ + "/Patterns.inc"));
    ASSERT_EQ(Lay(), "");
    EXPECT_EQ(ReadFile(build_ + "/Patterns.inc"), "Circle:\n");
}

TEST_F(LayKit, AKitWithoutARecordIsLeftAloneUnlessTheFolderIsTheEditorsOwn) {
    Write(Tools("Build"), "my own kit");
    ASSERT_EQ(Lay(false), "");
    EXPECT_EQ(ReadFile(Tools("Build")), "my own kit");
    EXPECT_FALSE(QFile::exists(Tools("packer")));

    ASSERT_EQ(Lay(true), "");
    EXPECT_EQ(ReadFile(Tools("Build")), "#!/bin/sh\necho kit\n");
}

TEST_F(LayKit, ARecordNeverLeadsOutOfTheKitsParts) {
    ASSERT_EQ(Lay(), "");
    Write(dir_.filePath("home/vantrel/victim"), "keep");
    Write(build_ + "/ABC.crv", "keep");
    // A tampered record naming files outside the kit; the kit then changes.
    QFile stamp(Tools(ProgramFolder::KitStampName));
    ASSERT_TRUE(stamp.open(QIODevice::Append));
    stamp.write("../victim\t1\t1\t1\nABC.crv\t1\t1\t1\n/etc/hostname\t1\t1\t1\nTools/../../victim\t1\t1\t1\n");
    stamp.close();
    Write(data_ + "/Patterns.inc", "Circle: changed\n");
    ASSERT_EQ(Lay(), "");
    EXPECT_EQ(ReadFile(dir_.filePath("home/vantrel/victim")), "keep");
    EXPECT_EQ(ReadFile(build_ + "/ABC.crv"), "keep");
}

TEST_F(LayKit, NothingToLayFromItselfOrFromNowhere) {
    // A program folder of its own is its own kit's source.
    EXPECT_EQ(ProgramFolder::LayKit({programs_}, programs_, true), "");
    EXPECT_FALSE(QFile::exists(programs_ + "/Tools/" + ProgramFolder::KitStampName));
    EXPECT_EQ(ProgramFolder::LayKit({dir_.filePath("nowhere")}, build_, true), "");
    EXPECT_FALSE(QFileInfo::exists(build_));
}

TEST_F(LayKit, AFailedLayingSaysWhereAndWhy) {
    // A build folder that cannot be a folder (a file stands in its way):
    // this fails for every user, root included.
    Write(dir_.filePath("home/file"), "x");
    const QString error = ProgramFolder::LayKit(images_, dir_.filePath("home/file/Build"), true);
    EXPECT_TRUE(error.startsWith("The build kit could not be laid into " + dir_.filePath("home/file/Build") + ": "))
        << error.toStdString();
    EXPECT_TRUE(error.contains("could not be created")) << error.toStdString();
}

// The program folder the editor works in, and making it ready.
class Folder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void TearDown() override { ProgramFolder::SetKitImages({}); }
    QTemporaryDir dir_;
};

TEST_F(Folder, TheUsersDataFolder) {
    const QByteArray home = QFile::encodeName(dir_.path());
    Env h("HOME", home.constData());
    struct Case {
        const char* xdg;
        QString folder;
    } cases[] = {
        {nullptr, dir_.path() + "/.local/share/vantrel"},
        {"", dir_.path() + "/.local/share/vantrel"},
        {"relative/data", dir_.path() + "/.local/share/vantrel"},
        {"/srv/data/", "/srv/data/vantrel"},
    };
    for (const Case& c : cases) {
        Env x("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(ProgramFolder::UserFolder(), c.folder) << (c.xdg ? c.xdg : "(unset)");
    }
}

// The home folder: HOME when it names a folder (never "/"), else the one
// the password database gives the user; never one made up, never made.
TEST_F(Folder, TheHomeFolderIsOneThatIsThere) {
    Env x("XDG_DATA_HOME", nullptr);
    const passwd* pw = getpwuid(getuid());
    ASSERT_TRUE(pw);
    const bool usable = pw->pw_dir[0] == '/' && QString(pw->pw_dir) != "/" && QFileInfo(pw->pw_dir).isDir();
    const QString own = usable ? QDir::cleanPath(QString(pw->pw_dir) + "/.local/share/vantrel") : QString();
    const QByteArray missing = QFile::encodeName(dir_.filePath("nonexistent/x"));
    const QByteArray file = QFile::encodeName(dir_.filePath("a file")), there = QFile::encodeName(dir_.path());
    Write(dir_.filePath("a file"), "x");
    struct Case {
        const char* home;
        QString folder;
    } cases[] = {
        {nullptr, own},
        {"", own},
        {"/", own},
        {"//", own},
        {missing.constData(), own},
        {file.constData(), own},
        {"relative/home", own},
        {there.constData(), dir_.path() + "/.local/share/vantrel"},
    };
    for (const Case& c : cases) {
        Env h("HOME", c.home);
        EXPECT_EQ(ProgramFolder::UserFolder(), c.folder) << (c.home ? c.home : "(unset)");
    }
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("nonexistent"))); // nothing made on the way
}

// A program folder whose path holds a control character is refused before
// anything is made, with advice that fits how it was chosen.
TEST_F(Folder, APathWithAControlCharacterIsRefusedBeforeAnythingIsMade) {
    const QString given = dir_.filePath("line\nbreak");
    ProgramFolder::SetAppPath(given);
    QString error = ProgramFolder::Prepare(false);
    EXPECT_EQ(error, "The program folder's path (" + dir_.filePath("line?break") +
                         ") holds a control character, which the build script cannot carry. Choose another "
                         "program folder with --root.");

    // The user's data folder (an installed editor's), from XDG_DATA_HOME.
    Env x("XDG_DATA_HOME", QFile::encodeName(dir_.filePath("data\tfolder")).constData());
    ProgramFolder::SetAppPath({});
    EXPECT_EQ(ProgramFolder::FolderOrigin(), ProgramFolder::Origin::UserData);
    error = ProgramFolder::Prepare(false);
    EXPECT_EQ(error, "The program folder's path (" + dir_.filePath("data?folder/vantrel") +
                         ") holds a control character, which the build script cannot carry. Set XDG_DATA_HOME "
                         "to another folder, or choose a program folder with --root.");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(Folder, AProgramFolderOfItsOwnHoldsTheKitInBuildTools) {
    const QString own = dir_.filePath("own"), bare = dir_.filePath("bare"), empty = dir_.filePath("empty");
    Write(own + "/Build/Tools/Build", "kit");
    QDir().mkpath(bare);
    QDir().mkpath(empty + "/Build/Tools");
    EXPECT_TRUE(ProgramFolder::IsOwnProgramFolder(own));
    EXPECT_FALSE(ProgramFolder::IsOwnProgramFolder(bare));  // an installed vantrel: bin holds no Build
    EXPECT_FALSE(ProgramFolder::IsOwnProgramFolder(empty)); // nothing to compile with
    if (::geteuid() != 0) {
        // Not for root, who may write anywhere.
        QFile::setPermissions(own + "/Build", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(ProgramFolder::IsOwnProgramFolder(own));
        QFile::setPermissions(own + "/Build", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(Folder, PrepareMakesTheBuildFolderWithItsModelFoldersAndTheKit) {
    Write(dir_.filePath("image/Tools/Build"), "kit");
    Write(dir_.filePath("image/Patterns.inc"), "Circle:\n");
    ProgramFolder::SetKitImages({dir_.filePath("image")});
    ProgramFolder::SetAppPath(dir_.filePath("fresh folder"));
    ASSERT_EQ(ProgramFolder::Prepare(), "");
    const QString build = dir_.filePath("fresh folder/Build");
    EXPECT_EQ(ProgramFolder::BuildPath(), build);
    EXPECT_EQ(ProgramFolder::KitPath(), build + "/Tools/");
    for (const char* model : ProgramFolder::ModelFolders) EXPECT_TRUE(QFileInfo(build + "/" + model).isDir()) << model;
    EXPECT_EQ(ReadFile(build + "/Tools/Build"), "kit");
    EXPECT_EQ(ReadFile(build + "/Patterns.inc"), "Circle:\n");
    // Nothing else is left in the build folder (the write check cleans up).
    EXPECT_EQ(QDir(build).entryList(QDir::Files | QDir::Hidden), QStringList({"Patterns.inc"}));
}

// Even root, pointing the program folder at the installed kit, writes
// nothing there.
TEST_F(Folder, PrepareNeverWritesIntoTheInstalledKit) {
    const QString image = dir_.filePath("share/vantrel/Build");
    Write(image + "/Tools/Corvane.inc", "pattern = 1\n");
    ProgramFolder::SetKitImages({image});
    ProgramFolder::SetAppPath(dir_.filePath("share/vantrel"));
    const auto before = Snapshot(dir_.path());
    const QString error = ProgramFolder::Prepare();
    EXPECT_TRUE(error.startsWith(QString("The build folder %1 is the editor's installed copy").arg(image)))
        << error.toStdString();
    EXPECT_EQ(Snapshot(dir_.path()), before);
    EXPECT_EQ(QDir(image).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Tools"});
}

TEST_F(Folder, PrepareSaysWhyABuildFolderCannotBeMade) {
    Write(dir_.filePath("a file"), "x");
    ProgramFolder::SetAppPath(dir_.filePath("a file"));
    const QString error = ProgramFolder::Prepare();
    EXPECT_EQ(error, QString("The folder %1 could not be created: Not a directory.").arg(dir_.filePath("a file/Build")))
        << error.toStdString();
}

// `vantrel` from the build's program folder, as scripts run it.
namespace {

struct Result {
    int code = -1;
    QString out, err;
};

QString AppDir() { return qEnvironmentVariable("CORVANE_APP_DIR", QStringLiteral(CORVANE_APP_DIR_DEFAULT)); }

Result Vantrel(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(AppDir() + "/vantrel", args);
    if (!p.waitForFinished(120000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

TEST(VantrelCommand, Version) {
    const Result run = Vantrel({"--version"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "vantrel 2.0.0\n");
    EXPECT_TRUE(Vantrel({"--help"}).out.contains("--version"));
}

// An empty --root gets the kit laid from the build's program folder, and a
// level set compiles there at once.
TEST(VantrelCommand, AnEmptyRootGetsTheKitAndCompiles) {
    QTemporaryDir dir;
    const QString root = dir.filePath("empty root");
    ASSERT_TRUE(QDir().mkpath(root));
    const QString fixture = QStringLiteral(CORVANE_SOURCE_DIR "/kit/tests/fixtures/QUICKSET.crv");
    const Result run = Vantrel({"--root", root, "--compile", fixture});
    ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    const char* programs[] = {"82/QUICKSET.82p", "83/QUICKSET.83p", "83 plus/QUICKSET.8xp", "85/QUICKSET.85s",
                              "86/QUICKSET.86p"};
    for (const char* program : programs)
        EXPECT_TRUE(QFileInfo(root + "/Build/" + program).isFile()) << program << run.err.toStdString();
    EXPECT_EQ(ReadFile(root + "/Build/Patterns.inc"), ReadFile(AppDir() + "/Build/Patterns.inc"));
    EXPECT_EQ(QDir(root + "/Build/Tools").entryList(QDir::Files, QDir::Name),
              QDir(AppDir() + "/Build/Tools").entryList(QDir::Files, QDir::Name));
}

// Every way the build folder can fail to be ready is told, with status 1.
TEST(VantrelCommand, ABuildFolderThatCannotBeMadeIsToldNotSilent) {
    QTemporaryDir dir;
    Write(dir.filePath("answers.json"), R"({"txtName": "Ann", "txtEmail": "a@b.c", "txtLevelName": "ABC"})");
    Write(dir.filePath("blocked"), "a file where the program folder should be");
    for (const QString& command : {QString("--create"), QString("--compile")}) {
        const QString arg = command == "--create" ? dir.filePath("answers.json") : dir.filePath("x.crv");
        const Result run = Vantrel({command, arg, "--root", dir.filePath("blocked")});
        EXPECT_EQ(run.code, 1) << command.toStdString();
        EXPECT_EQ(run.err, QString("vantrel: The folder %1 could not be created: Not a directory.\n")
                               .arg(dir.filePath("blocked/Build")))
            << run.err.toStdString();
    }
}

// --create refuses a program folder that --compile could not use, and makes
// nothing there.
TEST(VantrelCommand, APathWithAControlCharacterIsRefusedByEveryCommand) {
    QTemporaryDir dir;
    Write(dir.filePath("answers.json"), R"({"txtName": "Ann", "txtEmail": "a@b.c", "txtLevelName": "ABC"})");
    for (const QString& command : {QString("--create"), QString("--compile")}) {
        const QString arg = command == "--create" ? dir.filePath("answers.json") : dir.filePath("x.crv");
        const Result run = Vantrel({command, arg, "--root", dir.filePath("line\nbreak")});
        EXPECT_EQ(run.code, 1) << command.toStdString();
        EXPECT_EQ(run.err, "vantrel: The program folder's path (" + dir.filePath("line?break") +
                               ") holds a control character, which the build script cannot carry. Choose "
                               "another program folder with --root.\n");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("line\nbreak")));
    }
}

// A user without a home folder (the system's "nobody", whose home is
// /nonexistent) and without HOME gets a message, and nothing is made in "/".
TEST(VantrelCommand, WithoutAHomeFolderTheCommandsSaySo) {
    if (geteuid() != 0) GTEST_SKIP() << "switching to the user nobody needs root";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || QFileInfo(nobody->pw_dir).isDir()) GTEST_SKIP() << "no user nobody without a home folder here";
    QTemporaryDir dir;
    Write(dir.filePath("answers.json"), R"({"txtName": "Ann", "txtEmail": "a@b.c", "txtLevelName": "ABC"})");
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(dir.filePath("answers.json"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment()); // no HOME, no XDG_DATA_HOME, no display
    p.start("setpriv", {"--reuid=" + QString::number(nobody->pw_uid), "--regid=" + QString::number(nobody->pw_gid),
                        "--clear-groups", AppDir() + "/vantrel", "--create", dir.filePath("answers.json")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (err.contains("Permission denied") && p.exitCode() != 1) GTEST_SKIP() << "nobody cannot run the build here";
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith("vantrel: The editor has no folder to keep its files in")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists("/.local/share/vantrel"));
}

// A wizard page that cannot write the level set stops with a message.
TEST(VantrelCommand, AWizardThatCannotWriteTheLevelSetSaysSo) {
    QTemporaryDir dir;
    Write(dir.filePath("answers.json"), R"({"txtName": "Ann", "txtEmail": "a@b.c", "txtLevelName": "ABC"})");
    // The working file cannot be made: a folder has its name.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("root/Build/temp.crv")));
    const Result run = Vantrel({"--create", dir.filePath("answers.json"), "--root", dir.filePath("root")});
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(run.err.trimmed().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("root/Build/ABC     .crv")));
}
