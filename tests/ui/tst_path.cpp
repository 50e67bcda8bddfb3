// "Путь проги" and "Run": the chosen path is kept in the program's folder and started exactly.
#include <QFile>
#include <QFileInfo>
#include <sys/wait.h>
#include <unistd.h>

#include "UiTest.h"
#include "platform/process.h"
#include "store/PathFile.h"
#include "ui/Unit1.h"

// The strip with the file dialog replaced by a fixed answer (empty: the user cancels).
class StripWithChoice : public TForm1 {
 public:
  QString answer;

 protected:
  QString ExecuteOpenDialog1() override { return answer; }
};

class PathTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::WorkDir> dir_;
  // Where the program writes path.txt: beside its executable (this test program).
  const QString programFile_ =
      QString::fromStdString(FolderWithSeparator(platform::ExecutablePath())) + "path.txt";

  QString MakeMarkerProgram(const QString& name, const QString& marker) {
    const QString path = dir_->file(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(("#!/bin/sh\ntouch '" + dir_->file(marker) + "'\n").toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
  }

  static QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

 private slots:
  void init() {
    dir_ = std::make_unique<uitest::WorkDir>();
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
    QCOMPARE(QString::fromStdString(ProgramPath), QString("/opt/ide/bin/ide"));
  }

  void chosenPathIsWrittenBesideTheProgramAndRunStartsIt() {
    QVERIFY(QDir().mkdir(dir_->file("my tools")));
    const QString ide = MakeMarkerProgram("my tools/the ide", "ran-ide");
    MakeMarkerProgram("my", "ran-decoy");
    StripWithChoice form;
    form.answer = ide;
    form.N1->trigger();
    QCOMPARE(Contents(programFile_), ide.toUtf8() + "\r\n");
    QVERIFY(!QFile::exists(dir_->file("path.txt")) || QFile(dir_->file("path.txt")).size() == 0);
    QCOMPARE(form.StatusBar1->currentMessage(), QString());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(dir_->file("ran-ide")));
    QTest::qWait(100);
    QVERIFY(!QFile::exists(dir_->file("ran-decoy")));
  }

  void cyrillicPathIsKeptAsTheSystemNamesIt() {
    const QString ide = MakeMarkerProgram("Среда разработки", "ran");
    StripWithChoice form;
    form.answer = ide;
    form.N1->trigger();
    QCOMPARE(Contents(programFile_), ide.toUtf8() + "\r\n");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(dir_->file("ran")));
  }

  void cancelLeavesThePathFileAndProgramPathAlone() {
    QFile f(programFile_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("/old/ide\r\n");
    f.close();
    StripWithChoice form;
    ProgramPath = "/started/with";
    form.answer = QString();
    form.N1->trigger();
    QCOMPARE(Contents(programFile_), QByteArray("/old/ide\r\n"));
    QCOMPARE(QString::fromStdString(ProgramPath), QString("/started/with"));
  }

  void pathFileThatCannotBeWrittenShowsError() {
    QVERIFY(QDir().mkdir(programFile_));  // something in the way that is no file
    StripWithChoice form;
    form.answer = MakeMarkerProgram("ide", "ran");
    form.N1->trigger();
    QCOMPARE(form.StatusBar1->currentMessage(), QString("ERROR!"));
  }

  void unwritableProgramFolderShowsError() {
    if (::geteuid() != 0) {
      // CI runs as root: there a skip would hide a case that did not run.
      if (qEnvironmentVariableIsSet("CI")) QFAIL("needs root, and CI has it");
      QSKIP("needs root to drop to an unprivileged user");
    }
    // The build folder belongs to root; "nobody" may not write into it.
    StripWithChoice form;
    form.answer = MakeMarkerProgram("ide", "ran");
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      form.N1->trigger();
      ::_exit(form.StatusBar1->currentMessage() == "ERROR!" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!QFile::exists(programFile_));
  }

  void runDoesNothingForAnEmptyOrMissingPath() {
    TForm1 form;
    for (const char* path : {"", "/no/such/ide"}) {
      ProgramPath = path;
      QTest::mouseClick(form.Button1, Qt::LeftButton);
      QCOMPARE(form.StatusBar1->currentMessage(), QString());
    }
  }
};

UI_TEST_MAIN(PathTest)
#include "tst_path.moc"
