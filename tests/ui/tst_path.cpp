// "Путь проги" and "Run" as the strip's user meets them: the file dialog, the status bar.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "UiTest.h"
#include "forms/ProgramPath.h"
#include "platform/process.h"
#include "store/PathFile.h"
#include "ui/qt/Unit1.h"

using uitest::Control;

// A FUSE mount whose server never answers (not even the kernel's greeting): every look-up under
// it waits until the server lets go, and then fails.
class StuckMount {
 public:
  explicit StuckMount(const QString& dir) : dir_(QFile::encodeName(dir)) {
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=0,group_id=0";
    mounted_ = fd_ >= 0 && ::mount("favstuck", dir_.constData(), "fuse.favstuck", MS_NOSUID | MS_NODEV,
                                   options.c_str()) == 0;
  }
  ~StuckMount() { Release(); }
  bool Mounted() const { return mounted_; }
  // Lets every waiting look-up fail, and unmounts; false when it was let go already.
  bool Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return false;
    ::close(fd_);
    fd_ = -1;
    if (mounted_) ::umount2(dir_.constData(), MNT_DETACH);
    return true;
  }

 private:
  QByteArray dir_;
  std::mutex mutex_;
  int fd_ = -1;
  bool mounted_ = false;
};

// The strip with the file dialog replaced by a fixed answer (empty: the user cancels).
class StripWithChoice : public TForm1 {
 public:
  QString answer;

 protected:
  QString ExecuteOpenDialog1() override { return answer; }
};

// The strip with its real dialog, which the test looks into and drives while it is open.
class StripWithDialog : public TForm1 {
 public:
  QString Choose() { return ExecuteOpenDialog1(); }
};

class PathTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::WorkFolder> dir_;
  // Where the program writes path.txt: beside its executable (this test program).
  const QString programFile_ =
      QString::fromStdString(FolderWithSeparator(platform::ExecutablePath())) + "path.txt";

  QString MakeProgram(const QString& name, const QString& marker, bool executable = true) {
    const QString path = dir_->file(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(("#!/bin/sh\ntouch '" + dir_->file(marker) + "'\n").toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                     (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
    return path;
  }

  static QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  static QString Status(TForm1& form) { return Control<QStatusBar>(&form, "StatusBar1")->currentMessage(); }

 private slots:
  void init() {
    dir_ = std::make_unique<uitest::WorkFolder>();
    // A folder only its owner may change names in, as a user's own is: path.txt is read there.
    QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    QFile::remove(programFile_);
    uitest::FailOnAnyWarning();
  }
  void cleanup() {
    QFile::remove(programFile_);
    QDir().rmdir(programFile_);
    dir_.reset();
  }

  void startupReadsThePathFromTheWorkingDirectory() {
    QFile f("path.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("/opt/ide/bin/ide\r\n/ignored\r\n");
    f.close();
    TForm1 form;
    QCOMPARE(QString::fromStdString(forms::ProgramPath), QString("/opt/ide/bin/ide"));
  }

  void chosenPathIsWrittenBesideTheProgramAndRunStartsIt() {
    QVERIFY(QDir().mkdir(dir_->file("my tools")));
    const QString ide = MakeProgram("my tools/the ide", "ran-ide");
    MakeProgram("my", "ran-decoy");
    StripWithChoice form;
    form.answer = ide;
    Control<QAction>(&form, "N1")->trigger();
    QTRY_COMPARE(Contents(programFile_), ide.toUtf8() + "\r\n");
    QVERIFY(!QFile::exists(dir_->file("path.txt")) || QFile(dir_->file("path.txt")).size() == 0);
    QCOMPARE(Status(form), QString());
    QTest::mouseClick(Control(&form, "Button1"), Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(dir_->file("ran-ide")));
    QTest::qWait(100);
    QVERIFY(!QFile::exists(dir_->file("ran-decoy")));
    QCOMPARE(Status(form), QString());
  }

  void cyrillicPathIsKeptAsTheSystemNamesIt() {
    const QString ide = MakeProgram("Среда разработки", "ran");
    StripWithChoice form;
    form.answer = ide;
    Control<QAction>(&form, "N1")->trigger();
    QTRY_COMPARE(Contents(programFile_), ide.toUtf8() + "\r\n");
    QTest::mouseClick(Control(&form, "Button1"), Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(dir_->file("ran")));
  }

  void cancelLeavesThePathFileAndProgramPathAlone() {
    QFile f(programFile_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("/old/ide\r\n");
    f.close();
    StripWithChoice form;
    forms::ProgramPath = "/started/with";
    form.answer = QString();
    Control<QAction>(&form, "N1")->trigger();
    QCOMPARE(Contents(programFile_), QByteArray("/old/ide\r\n"));
    QCOMPARE(QString::fromStdString(forms::ProgramPath), QString("/started/with"));
  }

  void pathFileThatCannotBeWrittenShowsError() {
    QVERIFY(QDir().mkdir(programFile_));  // something in the way that is no file
    StripWithChoice form;
    form.answer = MakeProgram("ide", "ran");
    Control<QAction>(&form, "N1")->trigger();
    QTRY_COMPARE(Status(form), QString("ERROR!"));
  }

  void unwritableProgramFolderShowsError() {
    if (::geteuid() != 0) {
      // CI runs as root: there a skip would hide a case that did not run.
      if (qEnvironmentVariableIsSet("CI")) QFAIL("needs root, and CI has it");
      QSKIP("needs root to drop to an unprivileged user");
    }
    // The build folder belongs to root; "nobody" may not write into it.
    StripWithChoice form;
    form.answer = MakeProgram("ide", "ran");
    // "nobody" may see the choice: only the write is refused.
    QVERIFY(QFile::setPermissions(
        dir_->path(), QFile::permissions(dir_->path()) | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(form.answer, QFile::permissions(form.answer) | QFileDevice::ReadOther));
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      Control<QAction>(&form, "N1")->trigger();
      ::_exit(QTest::qWaitFor([&] { return Status(form) == "ERROR!"; }, 5000) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!QFile::exists(programFile_));
  }

  // A start that fails says so, where the original said nothing.
  void failedRunShowsError() {
    TForm1 form;
    forms::ProgramPath = "/no/such/ide";
    QTest::mouseClick(Control(&form, "Button1"), Qt::LeftButton);
    QTRY_COMPARE(Status(form), QString("ERROR!"));
  }

  // While "ERROR!" stands the status bar's tooltip (the hint, as the accessibility tree gives it)
  // says why in a second line: the program it could not start and the system's words, or the file
  // it could not write; the latest failure's.
  void errorsCauseIsTheTooltipsSecondLine() {
    StripWithChoice form;
    auto* status = Control(&form, "StatusBar1");
    QCOMPARE(uitest::AccessibleDescription(status), uitest::kHint);
    const QString noScript = MakeProgram("no-script", "ran");
    QFile f(noScript);  // may be run, but holds no "#!": the system cannot start it
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("touch ran\n");
    f.close();
    const QString execFormat =
        QString::fromStdString(std::error_code(ENOEXEC, std::system_category()).message());
    // A program shorter than the line, in a folder anyone may add files to: refused as one another
    // user could have put there, and the cause says so rather than that there is none.
    QVERIFY(QDir().mkpath(dir_->file("open")));
    QVERIFY(::chmod(dir_->file("open").toLocal8Bit().constData(), 01777) == 0);
    const QString planted = MakeProgram("open/team", "ran");
    const std::string plantedLine = (planted + " ide/bin/ide -x").toStdString();
    const std::pair<std::string, QString> runs[] = {
        {noScript.toStdString(), "could not start " + noScript + " (" + execFormat + ")"},
        {"/no/such/ide -x", "could not start /no/such/ide -x (no program of that name)"},
        {plantedLine, "could not start " + QString::fromStdString(plantedLine) + " (" + planted +
                          " could have been put there by another user)"},
    };
    for (const auto& [line, cause] : runs) {
      forms::ProgramPath = line;
      QTest::mouseClick(Control(&form, "Button1"), Qt::LeftButton);
      QTRY_COMPARE(uitest::AccessibleDescription(status), uitest::kHint + "\n" + cause);
      QCOMPARE(Status(form), QString("ERROR!"));
    }
    QVERIFY(QDir().mkdir(programFile_));  // something in the way that is no file
    form.answer = MakeProgram("ide", "ran");
    Control<QAction>(&form, "N1")->trigger();
    QTRY_VERIFY2(uitest::AccessibleDescription(status).startsWith(uitest::kHint + "\ncould not write " +
                                                                  programFile_ + " ("),
                 qPrintable(uitest::AccessibleDescription(status)));
  }

  // A path.txt someone else may have written is no command of the user's: "ERROR!", and nothing
  // starts, also where its program is one the user may run.
  void anotherUsersPathIsNotRun() {
    if (::geteuid() != 0) {
      if (qEnvironmentVariableIsSet("CI")) QFAIL("this case needs root, and CI has it");
      QSKIP("needs root to give path.txt to another user");
    }
    const QString ide = MakeProgram("ide", "ran-ide");
    QFile::setPermissions(ide, QFile::permissions(ide) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    QFile f("path.txt");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ide.toUtf8() + "\r\n");
    f.close();
    QCOMPARE(::chown("path.txt", 65534, 65534), 0);
    TForm1 form;
    QTest::mouseClick(Control(&form, "Button1"), Qt::LeftButton);
    QTRY_COMPARE(Status(form), QString("ERROR!"));
    QTest::qWait(100);
    QVERIFY(!QFile::exists(dir_->file("ran-ide")));
  }

  // There is nothing to start: nothing happens, and nothing is wrong.
  void emptyPathStartsNothingAndShowsNoError() {
    TForm1 form;
    forms::ProgramPath.clear();
    QTest::mouseClick(Control(&form, "Button1"), Qt::LeftButton);
    QTest::qWait(300);
    QCOMPARE(Status(form), QString());
  }

  // path.txt may hold a command line: a quoted program and its arguments.
  void commandLineStartsTheProgramWithItsArguments() {
    QVERIFY(QDir().mkdir(dir_->file("my tools")));
    QFile f(dir_->file("my tools/the ide"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.ran\"\n");
    f.close();
    QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    TForm1 form;
    forms::ProgramPath = ('"' + dir_->file("my tools/the ide") + "\" -Mobjfpc 'two words'").toStdString();
    QTest::mouseClick(Control(&form, "Button1"), Qt::LeftButton);
    QTRY_COMPARE(Contents(dir_->file("my tools/the ide.ran")), QByteArray("-Mobjfpc|two words|"));
    QCOMPARE(Status(form), QString());
  }

  // The program's files on a mount whose server stopped answering: every look-up there waits.
  // "Run" must leave the strip live meanwhile, and say "ERROR!" once the look-up fails.
  void windowStaysLiveWhileTheStartIsStuck() {
    if (::geteuid() != 0) {
      if (qEnvironmentVariableIsSet("CI")) QFAIL("needs root, and CI has it");
      QSKIP("needs root to mount");
    }
    const QString stuck = dir_->file("stuck");
    QVERIFY(QDir().mkdir(stuck));
    StuckMount mount(stuck);
    QVERIFY2(mount.Mounted(), "no FUSE mount");
    TForm1 form;
    form.show();
    forms::ProgramPath = (stuck + "/ide").toStdString();
    // Should the click hang, the mount is let go after a while, and the test fails.
    std::atomic<bool> clicked{false}, rescued{false};
    std::thread rescue([&] {
      for (int i = 0; i < 100 && !clicked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!clicked) rescued = mount.Release();
    });
    QTest::mouseClick(Control(&form, "Button1"), Qt::LeftButton);
    clicked = true;
    rescue.join();
    QVERIFY2(!rescued, "the click waited for the stuck mount");
    QLineEdit* box = Control<QComboBox>(&form, "ComboBox1")->lineEdit();
    QTest::keyClicks(box, "live");
    QCOMPARE(box->text(), QString("live"));
    QCOMPARE(Status(form), QString());
    QVERIFY(mount.Release());
    QTRY_COMPARE(Status(form), QString("ERROR!"));
  }

  // Names that are not valid UTF-8 show as U+FFFD, like the name that holds it: the choice is
  // written only when it stands for exactly one file.
  void choiceIsKeptOnlyWhenItsNameRoundTrips_data() {
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<bool>("kept");
    QTest::newRow("not_utf8_alone") << QByteArrayList{"prog\xe9"} << false;
    QTest::newRow("not_utf8_beside_its_look_alike")
        << QByteArrayList{"prog\xe9", "prog\xef\xbf\xbd"} << false;
    QTest::newRow("replacement_character_alone") << QByteArrayList{"prog\xef\xbf\xbd"} << true;
    QTest::newRow("in_a_folder_that_is_not_utf8") << QByteArrayList{"dir\xe9/prog"} << false;
  }
  void choiceIsKeptOnlyWhenItsNameRoundTrips() {
    QFETCH(QByteArrayList, files);
    QFETCH(bool, kept);
    const QByteArray folder = QFile::encodeName(dir_->path()) + "/";
    for (const QByteArray& name : files) {
      const QByteArray path = folder + name;
      if (name.contains('/')) QCOMPARE(::mkdir(path.left(path.lastIndexOf('/')).constData(), 0755), 0);
      const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0755);
      QVERIFY(fd >= 0);
      ::close(fd);
    }
    StripWithChoice form;
    forms::ProgramPath = "/started/with";
    form.answer = QFile::decodeName(folder + files.constLast());  // what the dialog shows and gives
    Control<QAction>(&form, "N1")->trigger();
    if (kept) {
      QTRY_COMPARE(Contents(programFile_), folder + files.constLast() + "\r\n");
      QCOMPARE(forms::ProgramPath, (folder + files.constLast()).toStdString());
      QCOMPARE(Status(form), QString());
    } else {
      QTRY_COMPARE(Status(form), QString("ERROR!"));
      QTest::qWait(100);
      QCOMPARE(Contents(programFile_), QByteArray("<missing>"));
      QCOMPARE(forms::ProgramPath, std::string("/started/with"));
    }
  }

  // The dialog lists folders and the files that may be run, and a file picked with the mouse
  // is the choice.
  void dialogListsFoldersAndProgramsAndTakesAMousePick() {
    QVERIFY(QDir().mkdir(dir_->file("sub")));
    MakeProgram("ide", "ran");
    MakeProgram("notes", "ran", false);
    StripWithDialog form;
    QStringList listed;
    bool picked = false;
    QTimer::singleShot(10000, this, [] {  // never left waiting on a dialog
      if (QWidget* modal = qApp->activeModalWidget()) modal->close();
    });
    QTimer::singleShot(0, this, [&] {
      QFileDialog* dialog = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT(
          (dialog =
               qApp->activeModalWidget() ? qobject_cast<QFileDialog*>(qApp->activeModalWidget()) : nullptr),
          5000);
      dialog->setDirectory(dir_->path());
      auto* list = dialog->findChild<QListView*>("listView");
      QVERIFY(list);
      QAbstractItemModel* model = list->model();
      QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(list->rootIndex()), 2, 5000);
      for (int r = 0; r < model->rowCount(list->rootIndex()); ++r)
        listed << model->index(r, 0, list->rootIndex()).data().toString();
      for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
        const QModelIndex index = model->index(r, 0, list->rootIndex());
        if (index.data().toString() != "ide") continue;
        const QPoint at = list->visualRect(index).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        picked = true;
      }
      if (dialog->isVisible()) dialog->reject();
    });
    const QString chosen = form.Choose();
    listed.sort();
    QCOMPARE(listed, (QStringList{"ide", "sub"}));
    QVERIFY(picked);
    QCOMPARE(chosen, dir_->file("ide"));
  }
};

UI_TEST_MAIN(PathTest)
#include "tst_path.moc"
