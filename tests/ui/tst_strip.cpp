// The strip on the offscreen platform: its name list, type-ahead and script view as a user meets
// them, and its window behaviour.
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTextBlock>
#include <QTimer>

#include "UiTest.h"
#include "store/BaseFile.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

using uitest::PutSlot;

Q_DECLARE_METATYPE(std::vector<std::string>)

class StripTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::WorkDir> dir_;

  // Saves the records as "file.base" and starts the strip on it, as the program does.
  std::unique_ptr<TForm1> Start(const std::vector<std::string>& records) {
    for (std::size_t i = 0; i < records.size(); ++i) PutSlot(static_cast<int>(i) + 1, records[i]);
    if (!records.empty()) {
      if (!SaveBase()) return nullptr;
      std::memset(&ScriptTable, 0, sizeof ScriptTable);
    }
    auto form = std::make_unique<TForm1>();
    form->show();
    return form;
  }

  // Types keys into the name box: '\b' Backspace, '\x7f' Delete, '\n' Enter, '<' Home,
  // 'v' (after '^') the Down arrow; anything else is typed as a character.
  static void Type(QWidget* w, const QString& keys) {
    for (int i = 0; i < keys.size(); ++i) {
      const QChar c = keys[i];
      if (c == u'\b') QTest::keyClick(w, Qt::Key_Backspace);
      else if (c == u'\x7f') QTest::keyClick(w, Qt::Key_Delete);
      else if (c == u'\n') QTest::keyClick(w, Qt::Key_Return);
      else if (c == u'<') QTest::keyClick(w, Qt::Key_Home);
      else if (c == u'^' && i + 1 < keys.size() && keys[i + 1] == u'v') { QTest::keyClick(w, Qt::Key_Down); ++i; }
      else {
        // Sent with its text, as a keyboard layout would, so Cyrillic letters type too.
        const Qt::Key key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, w, key, QString(c), Qt::NoModifier);
      }
    }
  }

 private slots:
  void init() {
    dir_ = std::make_unique<uitest::WorkDir>();
    uitest::FailOnAnyWarning();
  }
  void cleanup() { dir_.reset(); }

  void typeAhead_data() {
    QTest::addColumn<std::vector<std::string>>("records");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("changes");

    const std::vector<std::string> scripts = {"print=print(1)|print(2)", "pascal=begin|end", "Hello=hi"};
    QTest::newRow("no base file: typing shows nothing") << std::vector<std::string>{} << "abc" << "abc" << ""
                                                        << "" << 3;
    QTest::newRow("first letter completes, first in list wins")
        << scripts << "p" << "print" << "rint" << "print(1)\nprint(2)" << 1;
    QTest::newRow("more letters of the same entry change nothing")
        << scripts << "pr" << "print" << "int" << "print(1)\nprint(2)" << 1;
    QTest::newRow("a letter leading to another entry") << scripts << "pa" << "pascal" << "scal" << "begin\nend" << 2;
    QTest::newRow("other case completes but keeps the typed letter")
        << scripts << "P" << "Print" << "rint" << "" << 1;
    QTest::newRow("case differs only: no match") << scripts << "hello" << "hello" << "" << "" << 1;
    QTest::newRow("typed past every entry") << scripts << "prx" << "prx" << "" << "" << 2;
    QTest::newRow("nothing begins so") << scripts << "z" << "z" << "" << "" << 1;
    QTest::newRow("backspace removes the completion") << scripts << "p\b" << "p" << "" << "" << 2;
    QTest::newRow("backspace with nothing selected") << scripts << "zq\b" << "z" << "" << "" << 3;
    QTest::newRow("delete is a change too") << scripts << "zq<\x7f" << "q" << "" << "" << 3;
    QTest::newRow("enter adds nothing and changes nothing") << scripts << "z\n" << "z" << "" << "" << 1;
    QTest::newRow("arrow key picks the first entry")
        << scripts << "^v" << "print" << "" << "print(1)\nprint(2)" << 1;
    QTest::newRow("erased text shows lines kept under an empty name")
        << std::vector<std::string>{"a=x", "=orphan 1|orphan 2", "b=y"} << "z\b" << "" << "" << "orphan 1\norphan 2"
        << 2;
    QTest::newRow("same name twice: first slot's lines, then the second's")
        << std::vector<std::string>{"dup=one|two", "other=x", "dup=three"} << "dup" << "dup" << "" << "one\ntwo\nthree"
        << 1;
    QTest::newRow("blank lines are not shown")
        << std::vector<std::string>{"gap=a||||b|"} << "g" << "gap" << "ap" << "a\nb" << 1;
    QTest::newRow("a script of empty lines shows an empty view")
        << std::vector<std::string>{"void=" + std::string(99, '|')} << "v" << "void" << "oid" << "" << 1;
    QTest::newRow("cyrillic name completes and matches")
        << std::vector<std::string>{"\xcf\xf0\xe8\xe2\xe5\xf2=\xf1\xf2\xf0\xee\xea\xe0"} << "П" << "Привет" << "ривет"
        << "строка" << 1;
    QTest::newRow("cyrillic in the other case")
        << std::vector<std::string>{"\xcf\xf0\xe8\xe2\xe5\xf2=x"} << "п" << "привет" << "ривет" << "" << 1;
  }

  void typeAhead() {
    QFETCH(std::vector<std::string>, records);
    QFETCH(QString, keys);
    auto form = Start(records);
    QVERIFY(form);
    const int listed = form->ComboBox1->count();
    QSignalSpy changes(form->ComboBox1, &AutoCompleteComboBox::Change);
    Type(form->ComboBox1, keys);

    QTEST(form->ComboBox1->currentText(), "text");
    QTEST(form->ComboBox1->lineEdit()->selectedText(), "selected");
    QTEST(form->Memo1->toPlainText(), "view");
    QTEST(static_cast<int>(changes.count()), "changes");
    QCOMPARE(form->ComboBox1->count(), listed);
  }

  void listHoldsTheNamesInUseInSlotOrder() {
    PutSlot(5, "five");
    PutSlot(2, "two");
    PutSlot(9, "two");
    PutSlot(7, "=lines but no name");
    QVERIFY(SaveBase());
    std::memset(&ScriptTable, 0, sizeof ScriptTable);
    TForm1 form;
    QStringList items;
    for (int i = 0; i < form.ComboBox1->count(); ++i) items << form.ComboBox1->itemText(i);
    QCOMPARE(items, (QStringList{"two", "five", "two"}));
  }

  void refillingTheListKeepsTheTextAndShowsNothing() {
    auto form = Start({"alpha=a"});
    QSignalSpy changes(form->ComboBox1, &AutoCompleteComboBox::Change);
    form->ComboBox1->lineEdit()->setText("typed");
    PutSlot(2, "beta=b");
    form->FillNameList();
    QCOMPARE(form->ComboBox1->currentText(), QString("typed"));
    QCOMPARE(form->ComboBox1->count(), 2);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(form->Memo1->toPlainText(), QString());
  }

  void viewHoldsTheWorstCaseInFull() {
    // 300 records of one name, 100 lines of 128 characters each: 30,000 lines.
    const std::string line(128, 'w');
    std::string entry = "same=" + line;
    for (int j = 2; j <= 100; ++j) entry += "|" + line;
    std::vector<std::string> records(300, entry);
    auto form = Start(records);
    Type(form->ComboBox1, "same");
    QCOMPARE(form->Memo1->document()->blockCount(), 30000);
    QCOMPARE(form->Memo1->document()->lastBlock().text(), QString::fromStdString(line));
  }

  void startsInAnEmptyFolder() {
    auto form = Start({});
    QCOMPARE(form->ComboBox1->count(), 0);
    QVERIFY(QFile::exists("path.txt"));
    QCOMPARE(QFile("path.txt").size(), 0);
    QVERIFY(!QFile::exists("file.base"));  // nothing is saved on the way
  }

  void windowIsTheTranslucentTopmostStrip() {
    auto form = Start({});
    QCOMPARE(form->windowTitle(), QString("Любимые скрипты!"));
    QVERIFY(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY((form->windowFlags() & Qt::WindowType_Mask) == Qt::Tool);
    QCOMPARE(qRound(form->windowOpacity() * 255), 200);
    QCOMPARE(form->StatusBar1->toolTip(), QString("Здесь вы можете, установит путь вашей системы программирования "));
    QCOMPARE(form->centralWidget()->height() + form->StatusBar1->height(), 124);
    QStringList items;
    for (QAction* a : form->File1->actions()) items << a->text();
    QCOMPARE(form->File1->title(), QString("File"));
    QCOMPARE(items, (QStringList{"Путь проги", "Редактировать базу", "Exit"}));
    QStringList order;
    QWidget* w = form->Memo1;
    do {
      const QString name = w->objectName();  // the named controls, not their inner widgets
      if ((w->focusPolicy() & Qt::TabFocus) && !name.isEmpty() && !name.startsWith("qt_")) order << name;
      w = w->nextInFocusChain();
    } while (w != form->Memo1);
    QCOMPARE(order, (QStringList{"Memo1", "ComboBox1", "Button1"}));
  }

  void docksAlongTheBottomOnEveryShow() {
    auto form = Start({});
    const QRect area = form->screen()->availableGeometry();
    QTRY_COMPARE(form->frameGeometry().bottom(), area.bottom());
    QCOMPARE(form->frameGeometry().left(), area.left());
    QCOMPARE(form->frameGeometry().width(), area.width());
    form->move(100, 100);  // dragged away by its caption
    form->ToggleMainWindow();
    QVERIFY(!form->isVisible());
    form->ToggleMainWindow();
    QVERIFY(form->isVisible());
    QTRY_COMPARE(form->frameGeometry().bottom(), area.bottom());
    QCOMPARE(form->frameGeometry().left(), area.left());
  }

  void errorTextSurvivesMenuHovering() {
    auto form = Start({});
    form->StatusBar1->showMessage("ERROR!");
    QStatusTipEvent tip(QString{});
    QCoreApplication::sendEvent(form.get(), &tip);
    QCOMPARE(form->StatusBar1->currentMessage(), QString("ERROR!"));
  }

  void closingTheStripEndsTheProgramWhileTheEditorIsOpen() {
    auto form = Start({});
    TForm3 editor;
    editor.show();
    bool quit = false;
    QMetaObject::Connection c = connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { quit = true; });
    QTimer::singleShot(0, form.get(), [&] { form->Exit1->trigger(); });
    QTimer::singleShot(2000, qApp, [] { QCoreApplication::exit(1); });  // in case it never quits
    QCOMPARE(QCoreApplication::exec(), 0);
    disconnect(c);
    QVERIFY(quit);
  }

  void hidingTheStripDoesNotEndTheProgram() {
    auto form = Start({});
    bool quit = false;
    QMetaObject::Connection c = connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { quit = true; });
    form->ToggleMainWindow();
    QTest::qWait(50);
    disconnect(c);
    QVERIFY(!quit);
    QVERIFY(!form->isVisible());
  }
};

UI_TEST_MAIN(StripTest)
#include "tst_strip.moc"
