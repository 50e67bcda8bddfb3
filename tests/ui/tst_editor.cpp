// The editor as a window: its controls, keys and shortcuts, and what go-to, accept, save and
// refresh do through them. The rules themselves are the layer's (tests/forms).
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <cerrno>
#include <cstring>

#include "UiTest.h"
#include "forms/Editor.h"
#include "store/BaseFile.h"
#include "ui/qt/SpinEdit.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/Unit3.h"

using uitest::Control;
using uitest::PutSlot;

class EditorTest : public QObject {
  Q_OBJECT

 private:
  // Declared first so that it also goes last: the folder and its zeroed table outlive both
  // windows, even without the resets in cleanup().
  std::unique_ptr<uitest::WorkFolder> dir_;
  std::unique_ptr<TForm1> strip_;
  std::unique_ptr<TForm3> editor_;

  // These look the control up again at each call, because init() builds new windows for each test
  // function and a kept pointer would dangle.
  QLineEdit* Edit1() { return Control<QLineEdit>(editor_.get(), "Edit1"); }
  SpinEdit* SpinEdit1() { return Control<SpinEdit>(editor_.get(), "SpinEdit1"); }
  QPlainTextEdit* Memo1() { return Control<QPlainTextEdit>(editor_.get(), "Memo1"); }
  QComboBox* StripNames() { return Control<QComboBox>(strip_.get(), "ComboBox1"); }
  QString StripStatus() { return Control<QStatusBar>(strip_.get(), "StatusBar1")->currentMessage(); }
  void Trigger(const char* action) { Control<QAction>(editor_.get(), action)->trigger(); }

  // Sets text and not a value, so the box gets the number as typed and the button's handler has to
  // read it.
  void GoTo(const QString& number) {
    SpinEdit1()->setText(number);
    QTest::mouseClick(Control(editor_.get(), "Button2"), Qt::LeftButton);
  }
  void Accept() { QTest::mouseClick(Control(editor_.get(), "Button1"), Qt::LeftButton); }

 private slots:
  void init() {
    // Comes before the windows, which then start in the private folder with an empty table, not
    // with files or slots left elsewhere.
    dir_ = std::make_unique<uitest::WorkFolder>();
    // QTest drops this setting at the end of each test function, so it is set here again, before
    // the windows are built, to catch warnings from their construction too.
    uitest::FailOnAnyWarning();
    strip_ = std::make_unique<TForm1>();
    editor_ = std::make_unique<TForm3>();
    strip_->show();
  }
  void cleanup() {
    editor_.reset();
    strip_.reset();
    dir_.reset();
  }

  // Typed (or pasted) into the box as a user would: nothing is refused while typing, go-to reads
  // it, and losing the focus brings a number into the range.
  void slotNumberBoxTakesAnyTextAndReadsIt() {
    PutSlot(300, "last");
    editor_->show();
    SpinEdit1()->setText(QString());
    // Starts with a space and lies above the last slot, 300: the box has to keep it as typed, and
    // go-to has to read it as 300.
    QTest::keyClicks(SpinEdit1(), " 999");
    QCOMPARE(SpinEdit1()->text(), QString(" 999"));
    QTest::mouseClick(Control(editor_.get(), "Button2"), Qt::LeftButton);
    QCOMPARE(static_cast<int>(forms::CurrentSlot), 300);
    QCOMPARE(Edit1()->text(), QString("last"));
    // The event is sent by hand, so the check does not depend on the window system moving the
    // focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(SpinEdit1(), &out);
    QCOMPARE(SpinEdit1()->text(), QString("300"));
  }

  void arrowsStepWithinTheRange() {
    SpinEdit1()->setValue(299);
    // 299 + 5 would be 304 and stops at 300; below, 2 - 5 would be -3 and stops at 1.
    SpinEdit1()->stepBy(5);
    QCOMPARE(SpinEdit1()->value(), 300);
    SpinEdit1()->setValue(2);
    SpinEdit1()->stepBy(-5);
    QCOMPARE(SpinEdit1()->value(), 1);
  }

  // Every byte value, in the name and in the lines, comes back as itself through the controls:
  // go to the slot, accept it unchanged, save, and the file holds the same bytes.
  void everyByteSurvivesGoToAcceptAndSave() {
    TScriptRec& slot = ScriptTable[7];
    std::string name;
    for (int b = 1; b < 129; ++b) name += static_cast<char>(b);
    StoreText(slot.Name, name);
    for (int j = 1; j <= 100; ++j) {
      std::string line;
      // Odd lines get bytes 128 to 255 and even ones 0 to 127: j = 1 starts at 128, j = 2 at 256 %
      // 256 = 0.
      for (int i = 0; i < 128; ++i) line += static_cast<char>((j * 128 + i) % 256);
      if (line.find_first_not_of('\0') == std::string::npos) line[0] = 'x';  // no line is empty
      StoreText(slot.Lines[j], line);
    }
    // A raw copy of the record, so a changed byte anywhere in it shows, not just a changed text.
    const QByteArray before(reinterpret_cast<const char*>(&slot), sizeof slot);
    GoTo("7");
    // The even lines hold the bytes 10 and 13; were either taken as a line break, there would be
    // more than 100 blocks and the lines after it would shift.
    QCOMPARE(Memo1()->document()->blockCount(), 100);
    Accept();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&slot), sizeof slot), before);
    Trigger("N1");
    QFile f("file.base");
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Slots count from 1 and the file starts with slot 1, so slot 7 begins after six records of
    // 13029 bytes, at 78174.
    QCOMPARE(f.readAll().mid(6 * 13029, 13029), before);
  }

  void emptyNameDropsOutOfTheListAfterARefresh() {
    PutSlot(1, "one=x");
    PutSlot(2, "two=y");
    // The list was filled from an empty table when the windows were built; without this refresh it
    // would not show the two names.
    Trigger("N2");
    QCOMPARE(StripNames()->count(), 2);
    GoTo("1");
    Edit1()->clear();
    Memo1()->clear();
    Accept();
    QCOMPARE(StripNames()->count(), 2);  // accept does not refresh
    Trigger("N2");
    QCOMPARE(StripNames()->count(), 1);
    QCOMPARE(StripNames()->itemText(0), QString("two"));
  }

  void newNameShowsInItsSlotsPlaceAfterARefresh() {
    PutSlot(1, "one");
    PutSlot(3, "three");
    GoTo("2");
    Edit1()->setText("two");
    Accept();
    Trigger("N2");
    // Index 1 lies between "one" and "three": the list follows slot order, and a new name is not
    // added at the end.
    QCOMPARE(StripNames()->itemText(1), QString("two"));
  }

  void closeAndReopenKeepTheContents() {
    Control<QAction>(strip_.get(), "N4")->trigger();
    QVERIFY(editor_->isVisible());
    GoTo("8");
    Edit1()->setText("draft");
    Memo1()->setPlainText("unsaved");
    // Typed without go-to, so the box (42) and the current slot (8) differ, and the checks at the
    // end can tell that each was kept by itself.
    SpinEdit1()->setText("42");
    QTest::mouseClick(Control(editor_.get(), "Button3"), Qt::LeftButton);
    QVERIFY(!editor_->isVisible());
    Control<QAction>(strip_.get(), "N4")->trigger();
    QVERIFY(editor_->isVisible());
    Trigger("Close1");
    QVERIFY(!editor_->isVisible());
    editor_->show();
    editor_->close();  // the window frame's close
    Control<QAction>(strip_.get(), "N4")->trigger();
    Control<QAction>(strip_.get(), "N4")->trigger();  // already shown: nothing changes
    QVERIFY(editor_->isVisible());
    QCOMPARE(Edit1()->text(), QString("draft"));
    QCOMPARE(Memo1()->toPlainText(), QString("unsaved"));
    QCOMPARE(SpinEdit1()->text(), QString("42"));
    QCOMPARE(static_cast<int>(forms::CurrentSlot), 8);
    QVERIFY(strip_->isVisible());
  }

  void saveWritesTheWholeTable() {
    PutSlot(5, "five=a|b");
    Trigger("N1");
    QFile f("file.base");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 300 slots of 13029 bytes: empty slots are written too, so the size does not depend on how
    // many are filled.
    QCOMPARE(bytes.size(), 3908700);
    QCOMPARE(bytes.mid(4 * 13029, 13029), QByteArray(reinterpret_cast<const char*>(&ScriptTable[5]), 13029));
    QCOMPARE(StripStatus(), QString());
  }

  void failedSaveShowsErrorAndKeepsTheFile() {
    QFile f("file.base");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old collection");
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    PutSlot(1, "new");
    auto* status = Control(strip_.get(), "StatusBar1");
    QCOMPARE(uitest::AccessibleDescription(status), uitest::kHint);
    Trigger("N1");
    QCOMPARE(StripStatus(), QString("ERROR!"));
    // The tooltip says why, in the command line's words: the file in full, the step, the system's
    // (the system refuses a user; root, whom it would let write, is refused by the save's own rule).
    const QString why = ::geteuid() == 0
                            ? QString("it is read-only")
                            : "opening it for writing: " + QString::fromLocal8Bit(std::strerror(EACCES));
    QCOMPARE(uitest::AccessibleDescription(status),
             uitest::kHint + "\ncould not write " + dir_->file("file.base") + " (" + why + ")");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old collection"));
    f.close();
    // A later successful save leaves the message where it is.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Trigger("N1");
    QCOMPARE(QFile("file.base").size(), 3908700);
    QCOMPARE(StripStatus(), QString("ERROR!"));
  }

  // The menu's shortcuts win in every control, over the controls' own key bindings (on X11 a
  // line edit takes Ctrl+U to erase the line), and leave the control's text as it was.
  void shortcutsWinInEveryControl_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    for (const char* control : {"Edit1", "SpinEdit1", "Memo1", "Button1"})
      for (const char* key : {"Ctrl+P", "Ctrl+U", "Ctrl+S"})
        QTest::newRow((std::string(control) + " " + key).c_str()) << control << key;
  }

  void shortcutsWinInEveryControl() {
    QFETCH(QString, control);
    QFETCH(QString, key);
    // Shortcuts reach only the active window, so the keys must wait for it.
    QVERIFY(uitest::ShowActive(editor_.get()));
    Edit1()->setText("by keys");
    Memo1()->setPlainText("a line");
    SpinEdit1()->setText("1");
    QWidget* target = Control(editor_.get(), control.toLatin1().constData());
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // Goes to the widget that really holds the focus, which for a composite control can be a child
    // of the target.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(key));
    if (key == "Ctrl+P") QCOMPARE(ReadText(ScriptTable[1].Name), "by keys");
    if (key == "Ctrl+S") QVERIFY(QFile::exists("file.base"));
    if (key == "Ctrl+U") {
      // The first Ctrl+U met a table without names and left nothing to see; with a slot filled, a
      // second press must bring the count to 1.
      PutSlot(1, "listed");
      QTest::keySequence(QApplication::focusWidget(), QKeySequence(key));
      QCOMPARE(StripNames()->count(), 1);
    }
    QCOMPARE(Edit1()->text(), QString("by keys"));
    QCOMPARE(Memo1()->toPlainText(), QString("a line"));
    QCOMPARE(SpinEdit1()->text(), QString("1"));
  }

  // Tab and Shift+Tab move through the tab order; the lines take no tab characters.
  void tabMovesTheFocusInTabOrder() {
    QVERIFY(uitest::ShowActive(editor_.get()));
    // Ends where it starts, so the loop makes six steps and the last one shows that the order
    // wraps from Memo1 to Edit1.
    const QStringList order{"Edit1", "Button1", "Button2", "SpinEdit1", "Button3", "Memo1", "Edit1"};
    Edit1()->setFocus();
    QTRY_VERIFY(Edit1()->hasFocus());
    for (int i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* expected = Control(editor_.get(), order[i].toLatin1().constData());
      QTRY_VERIFY2(expected->hasFocus() || expected->isAncestorOf(QApplication::focusWidget()),
                   qPrintable("Tab did not reach " + order[i]));
    }
    // Qt reports Shift+Tab as the key Backtab; from Edit1 it must wrap back to Memo1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(Memo1()->hasFocus());
    // Tab was pressed while Memo1 had the focus, so an empty text shows that it moved on without
    // inserting a character.
    QCOMPARE(Memo1()->toPlainText(), QString());
  }

  // An accept that stores less than the fields show says so in the caption, which field and what;
  // the next accept that stores all, or a go-to, clears it.
  void acceptThatStoresLessSaysSoInTheCaption() {
    editor_->show();
    Edit1()->setText(QString::fromUtf16(u"café"));
    Memo1()->setPlainText("ok\n" + QString(200, 'x'));
    Accept();
    QCOMPARE(editor_->windowTitle(),
             QString::fromUtf16(u"Принято не всё: имя: «?» вместо «é»; строка 2: обрезано «xxxxxxxxxxxx…»"));
    QCOMPARE(Edit1()->text(), QString::fromUtf16(u"café"));  // the fields stay as they were
    QCOMPARE(Memo1()->document()->lastBlock().text(), QString(200, 'x'));
    QCOMPARE(QByteArray(ScriptTable[1].Name.Chars, ScriptTable[1].Name.Len), QByteArray("caf?"));
    Edit1()->setText("cafe");
    Trigger("N3");
    QCOMPARE(editor_->windowTitle(),
             QString::fromUtf16(u"Принято не всё: строка 2: обрезано «xxxxxxxxxxxx…»"));
    GoTo("1");
    QCOMPARE(editor_->windowTitle(), QString());
    Accept();
    QCOMPARE(editor_->windowTitle(), QString());
  }

  void windowSettings() {
    QCOMPARE(editor_->windowTitle(), QString());
    QVERIFY(!editor_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(Control(editor_.get(), "Panel1")->height(), 73);
    QCOMPARE(Memo1()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QStringList items;
    for (QAction* a : Control<QMenu>(editor_.get(), "File1")->actions())
      items << a->text() + " " + a->shortcut().toString();
    // "Close " ends in a space because that action has no shortcut, and its empty text is still
    // joined on.
    QCOMPARE(items, (QStringList{"Сохранить базу Ctrl+S", "Обновить список Ctrl+U", "Принять скрипт Ctrl+P",
                                 "Close "}));
    QVERIFY(!editor_->windowIcon().isNull());
  }

  void firstShownAtItsDesignedPosition() {
    QVERIFY(uitest::ShowActive(editor_.get()));
    // Retried, since a window manager may place the window and add its frame some time after it is
    // shown; the position is that of the frame, not of the contents.
    QTRY_COMPARE(editor_->frameGeometry().topLeft(), QPoint(407, 192));
  }
};

UI_TEST_MAIN(EditorTest)
#include "tst_editor.moc"
