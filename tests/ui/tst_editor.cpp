// The editor on the offscreen platform: slot number box, go to, accept, save, refresh, close.
#include <QFile>
#include <QSignalSpy>
#include <QTextBlock>

#include "UiTest.h"
#include "store/BaseFile.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

using uitest::PutSlot;

class EditorTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::WorkDir> dir_;
  std::unique_ptr<TForm1> strip_;
  std::unique_ptr<TForm3> editor_;

  void GoTo(const QString& number) {
    editor_->SpinEdit1->setText(number);
    QTest::mouseClick(editor_->Button2, Qt::LeftButton);
  }
  void Accept() { QTest::mouseClick(editor_->Button1, Qt::LeftButton); }

  static QString Lines(int count, const QString& prefix = "line ") {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << prefix + QString::number(i);
    return lines.join('\n');
  }

 private slots:
  void init() {
    dir_ = std::make_unique<uitest::WorkDir>();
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

  void slotNumberText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("afterFocusOut");
    QTest::newRow("decimal") << "5" << 5 << "5";
    QTest::newRow("blanks and plus sign") << " +7" << 7 << " +7";
    QTest::newRow("dollar hex") << "$A" << 10 << "$A";
    QTest::newRow("0x hex") << "0x1F" << 31 << "0x1F";
    QTest::newRow("capital X hex") << "X1f" << 31 << "X1f";
    QTest::newRow("negative is limited") << "-3" << 1 << "1";
    QTest::newRow("too large is limited") << "999" << 300 << "300";
    QTest::newRow("letters read as the minimum") << "abc" << 1 << "abc";
    QTest::newRow("outside 32 bits") << "99999999999" << 1 << "99999999999";
    QTest::newRow("largest 32-bit number") << "2147483647" << 300 << "300";
    QTest::newRow("empty") << "" << 1 << "";
    QTest::newRow("prefix without digits") << "0x" << 1 << "0x";
    QTest::newRow("trailing garbage") << "12z" << 1 << "12z";
    QTest::newRow("blank after number") << "12 " << 1 << "12 ";
    QTest::newRow("negative hex") << "-$10" << 1 << "1";
  }

  void slotNumberText() {
    QFETCH(QString, text);
    editor_->show();
    // Typed (or pasted) into the box as a user would: nothing is refused while typing.
    editor_->SpinEdit1->setText(QString());
    QTest::keyClicks(editor_->SpinEdit1, text);
    QCOMPARE(editor_->SpinEdit1->text(), text);
    PutSlot(1, "first");
    PutSlot(5, "five");
    PutSlot(7, "seven");
    PutSlot(10, "ten");
    PutSlot(31, "thirty-one");
    PutSlot(300, "last");
    QTest::mouseClick(editor_->Button2, Qt::LeftButton);
    QTEST(static_cast<int>(CurrentSlot), "slot");
    QCOMPARE(editor_->Edit1->text(), QString::fromLatin1(ReadText(ScriptTable[CurrentSlot].Name)));
    // Losing the focus brings a number into the range and leaves other texts alone.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(editor_->SpinEdit1, &out);
    QTEST(editor_->SpinEdit1->text(), "afterFocusOut");
  }

  void arrowsStepWithinTheRange() {
    editor_->SpinEdit1->setValue(299);
    editor_->SpinEdit1->stepBy(5);
    QCOMPARE(editor_->SpinEdit1->value(), 300);
    editor_->SpinEdit1->setValue(2);
    editor_->SpinEdit1->stepBy(-5);
    QCOMPARE(editor_->SpinEdit1->value(), 1);
  }

  void currentSlotIsOneOnceTheEditorExists() { QCOMPARE(static_cast<int>(CurrentSlot), 1); }

  void acceptBeforeAnyGoToWritesSlotOne() {
    editor_->Edit1->setText("first script");
    editor_->Memo1->setPlainText("echo 1");
    Accept();
    QCOMPARE(ReadText(ScriptTable[1].Name), "first script");
    QCOMPARE(ReadText(ScriptTable[1].Lines[1]), "echo 1");
  }

  void acceptWritesTheSlotLastOpenedNotTheNumberShowing() {
    PutSlot(9, "nine=keep me");
    GoTo("5");
    editor_->SpinEdit1->setText("9");
    editor_->Edit1->setText("five");
    editor_->Memo1->setPlainText("a\nb");
    editor_->N3->trigger();  // the menu's accept does the same as the button
    QCOMPARE(ReadText(ScriptTable[5].Name), "five");
    QCOMPARE(ReadText(ScriptTable[5].Lines[2]), "b");
    QCOMPARE(ReadText(ScriptTable[9].Name), "nine");
    QCOMPARE(ReadText(ScriptTable[9].Lines[1]), "keep me");
  }

  void acceptKeepsTheFirst100LinesOf128Characters() {
    GoTo("3");
    editor_->Edit1->setText(QString(300, 'n'));
    editor_->Memo1->setPlainText(QString(300, 'x') + "\n" + Lines(149));  // 150 lines
    Accept();
    QCOMPARE(ReadText(ScriptTable[3].Name), std::string(128, 'n'));
    QCOMPARE(ReadText(ScriptTable[3].Lines[1]), std::string(128, 'x'));
    QCOMPARE(ReadText(ScriptTable[3].Lines[100]), "line 99");
    QCOMPARE(ScriptTable[4].Name.Len, 0);  // line 101 went nowhere
  }

  void fewerLinesOverwriteTheRestWithEmptyTexts() {
    PutSlot(2, "old=1|2|3|4|5");
    GoTo("2");
    editor_->Memo1->setPlainText("only");
    Accept();
    QCOMPARE(ReadText(ScriptTable[2].Lines[1]), "only");
    for (int j = 2; j <= 100; ++j) QCOMPARE(ScriptTable[2].Lines[j].Len, 0);
    QCOMPARE(ReadText(ScriptTable[2].Name), "old");
  }

  void blankLinesAreKeptButGoToCompactsThem() {
    GoTo("4");
    editor_->Edit1->setText("gaps");
    editor_->Memo1->setPlainText("a\n\nb\n\n\nc");
    Accept();
    QCOMPARE(ScriptTable[4].Lines[2].Len, 0);
    QCOMPARE(ReadText(ScriptTable[4].Lines[3]), "b");
    GoTo("4");
    QCOMPARE(editor_->Memo1->toPlainText(), QString("a\nb\nc"));
    Accept();
    QCOMPARE(ReadText(ScriptTable[4].Lines[2]), "b");
    QCOMPARE(ReadText(ScriptTable[4].Lines[3]), "c");
  }

  void cyrillicNameAndLinesGoThroughTheCodePage() {
    GoTo("6");
    editor_->Edit1->setText("Привет");
    editor_->Memo1->setPlainText("строка ☃");
    Accept();
    QCOMPARE(ReadText(ScriptTable[6].Name), "\xcf\xf0\xe8\xe2\xe5\xf2");
    QCOMPARE(ReadText(ScriptTable[6].Lines[1]), "\xf1\xf2\xf0\xee\xea\xe0 ?");
    editor_->Edit1->clear();
    GoTo("6");
    QCOMPARE(editor_->Edit1->text(), QString("Привет"));
  }

  void emptyNameDropsOutOfTheListAfterARefresh() {
    PutSlot(1, "one=x");
    PutSlot(2, "two=y");
    editor_->N2->trigger();
    QCOMPARE(strip_->ComboBox1->count(), 2);
    GoTo("1");
    editor_->Edit1->clear();
    editor_->Memo1->clear();
    Accept();
    for (int j = 1; j <= 100; ++j) QCOMPARE(ScriptTable[1].Lines[j].Len, 0);
    QCOMPARE(strip_->ComboBox1->count(), 2);  // accept does not refresh
    editor_->N2->trigger();
    QCOMPARE(strip_->ComboBox1->count(), 1);
    QCOMPARE(strip_->ComboBox1->itemText(0), QString("two"));
  }

  void newNameShowsInItsSlotsPlaceAfterARefresh() {
    PutSlot(1, "one");
    PutSlot(3, "three");
    GoTo("2");
    editor_->Edit1->setText("two");
    Accept();
    editor_->N2->trigger();
    QCOMPARE(strip_->ComboBox1->itemText(1), QString("two"));
  }

  void closeAndReopenKeepTheContents() {
    strip_->N4->trigger();
    QVERIFY(editor_->isVisible());
    GoTo("8");
    editor_->Edit1->setText("draft");
    editor_->Memo1->setPlainText("unsaved");
    editor_->SpinEdit1->setText("42");
    QTest::mouseClick(editor_->Button3, Qt::LeftButton);
    QVERIFY(!editor_->isVisible());
    strip_->N4->trigger();
    QVERIFY(editor_->isVisible());
    editor_->Close1->trigger();
    QVERIFY(!editor_->isVisible());
    editor_->show();
    editor_->close();  // the window frame's close
    strip_->N4->trigger();
    strip_->N4->trigger();  // already shown: nothing changes
    QVERIFY(editor_->isVisible());
    QCOMPARE(editor_->Edit1->text(), QString("draft"));
    QCOMPARE(editor_->Memo1->toPlainText(), QString("unsaved"));
    QCOMPARE(editor_->SpinEdit1->text(), QString("42"));
    QCOMPARE(static_cast<int>(CurrentSlot), 8);
    QVERIFY(strip_->isVisible());
  }

  void saveWritesTheWholeTable() {
    PutSlot(5, "five=a|b");
    editor_->N1->trigger();
    QFile f("file.base");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes.size(), 3908700);
    QCOMPARE(bytes.mid(4 * 13029, 13029), QByteArray(reinterpret_cast<const char*>(&ScriptTable[5]), 13029));
    QCOMPARE(strip_->StatusBar1->currentMessage(), QString());
  }

  void failedSaveShowsErrorAndKeepsTheFile() {
    QFile f("file.base");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old collection");
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    PutSlot(1, "new");
    editor_->N1->trigger();
    QCOMPARE(strip_->StatusBar1->currentMessage(), QString("ERROR!"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old collection"));
    f.close();
    // A later successful save leaves the message where it is.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    editor_->N1->trigger();
    QCOMPARE(QFile("file.base").size(), 3908700);
    QCOMPARE(strip_->StatusBar1->currentMessage(), QString("ERROR!"));
  }

  void shortcutsWorkWhileTheEditorHasTheFocus() {
    editor_->show();
    editor_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor_.get()));
    editor_->Edit1->setFocus();
    editor_->Edit1->setText("by keys");
    QTest::keyClick(editor_->Edit1, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(ReadText(ScriptTable[1].Name), "by keys");
    QTest::keyClick(editor_->Edit1, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(strip_->ComboBox1->count(), 1);
    QTest::keyClick(editor_->Edit1, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFile::exists("file.base"));
  }

  void windowSettings() {
    QCOMPARE(editor_->windowTitle(), QString());
    QVERIFY(!editor_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(editor_->Panel1->height(), 73);
    QCOMPARE(editor_->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QStringList items;
    for (QAction* a : editor_->File1->actions()) items << a->text() + " " + a->shortcut().toString();
    QCOMPARE(items, (QStringList{"Сохранить базу Ctrl+S", "Обновить список Ctrl+U", "Принять скрипт Ctrl+P", "Close "}));
    // Tab order: the panel's five controls, then the lines.
    QStringList order;
    QWidget* w = editor_->Edit1;
    do {
      if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().startsWith("qt_")) order << w->objectName();
      w = w->nextInFocusChain();
    } while (w != editor_->Edit1);
    QCOMPARE(order, (QStringList{"Edit1", "Button1", "Button2", "SpinEdit1", "Button3", "Memo1"}));
  }
};

UI_TEST_MAIN(EditorTest)
#include "tst_editor.moc"
