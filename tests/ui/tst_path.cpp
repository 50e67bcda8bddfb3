// "Путь проги" and "Run" as the strip's user meets them: the file dialog, the status bar.
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <sys/wait.h>
#include <unistd.h>

#include "UiTest.h"
#include "forms/Strip.h"
#include "platform/process.h"
#include "store/PathFile.h"
#include "ui/qt/Unit1.h"

using uitest::Control;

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
  std::unique_ptr<uitest::WorkDir> dir_;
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
    QCOMPARE(QString::fromStdString(forms::ProgramPath), QString("/opt/ide/bin/ide"));
  }

  void chosenPathIsWrittenBesideTheProgramAndRunStartsIt() {
    QVERIFY(QDir().mkdir(dir_->file("my tools")));
    const QString ide = MakeProgram("my tools/the ide", "ran-ide");
    MakeProgram("my", "ran-decoy");
    StripWithChoice form;
    form.answer = ide;
    Control<QAction>(&form, "N1")->trigger();
    QCOMPARE(Contents(programFile_), ide.toUtf8() + "\r\n");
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
    QCOMPARE(Contents(programFile_), ide.toUtf8() + "\r\n");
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
    QCOMPARE(Status(form), QString("ERROR!"));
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
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      Control<QAction>(&form, "N1")->trigger();
      ::_exit(Status(form) == "ERROR!" ? 0 : 1);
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
    QCOMPARE(Status(form), QString("ERROR!"));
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
      QTRY_VERIFY_WITH_TIMEOUT((dialog = qApp->activeModalWidget() ? qobject_cast<QFileDialog*>(qApp->activeModalWidget()) : nullptr), 5000);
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
