// The strip as a window: keys reaching the name box, what it shows, focus, look and placement.
// The type-ahead rules themselves are the layer's (tests/forms); here they are reached by keys.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTimer>

#include "UiTest.h"
#include "platform/toggle.h"
#include "store/BaseFile.h"
#include "ui/qt/AutoCompleteComboBox.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/Unit3.h"

using uitest::Control;
using uitest::PutSlot;

class StripTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::WorkFolder> dir_;

  // Saves the records as "file.base" and starts the strip on it, as the program does.
  std::unique_ptr<TForm1> Start(const std::vector<std::string>& records) {
    // Slots count from 1 while the vector counts from 0: records[0] goes to slot 1, records[2] to
    // slot 3.
    for (std::size_t i = 0; i < records.size(); ++i) PutSlot(static_cast<int>(i) + 1, records[i]);
    // With no records nothing is saved, so the strip starts in a folder without "file.base";
    // startsInAnEmptyFolder relies on that.
    if (!records.empty()) {
      if (!SaveBase()) return nullptr;
      // Emptied after the save, so whatever the form shows has come from the file and not from
      // records left in memory.
      testfiles::ClearTable();
    }
    auto form = std::make_unique<TForm1>();
    form->show();
    return form;
  }

  // Keys into a control: '\b' Backspace, '\x7f' Delete, '\n' Enter, '<' Home, '>' End, 'v' (after '^') the
  // Down arrow, '\x17' Ctrl+Backspace, '\x04' Ctrl+Delete, '\x18' cut, '\x16' paste, '\t' Tab;
  // anything else is typed as a character.
  static void Type(QWidget* w, const QString& keys) {
    for (int i = 0; i < keys.size(); ++i) {
      const QChar c = keys[i];
      if (c == u'\b')
        QTest::keyClick(w, Qt::Key_Backspace);
      else if (c == u'\x7f')
        QTest::keyClick(w, Qt::Key_Delete);
      else if (c == u'\n')
        QTest::keyClick(w, Qt::Key_Return);
      else if (c == u'<')
        QTest::keyClick(w, Qt::Key_Home);
      else if (c == u'>')
        QTest::keyClick(w, Qt::Key_End);
      else if (c == u'\x17')
        QTest::keyClick(w, Qt::Key_Backspace, Qt::ControlModifier);
      else if (c == u'\x04')
        QTest::keyClick(w, Qt::Key_Delete, Qt::ControlModifier);
      else if (c == u'\x18')
        QTest::keySequence(w, QKeySequence::Cut);
      else if (c == u'\x16')
        QTest::keySequence(w, QKeySequence::Paste);
      else if (c == u'\t')
        QTest::keyClick(w, Qt::Key_Tab);
      else if (c == u'^' && i + 1 < keys.size() && keys[i + 1] == u'v') {
        // The pair "^v" is one key press, so the index moves past the 'v' as well; a '^' followed
        // by anything else is typed as itself.
        QTest::keyClick(w, Qt::Key_Down);
        ++i;
      } else {
        // Sent with its text, as a keyboard layout would, so Cyrillic letters type too.
        const Qt::Key key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        // Qt names letter keys by their capitals, hence toUpper above: 'p' (0x70) is sent as
        // Qt::Key_P (0x50) with the text "p". The text is what gets inserted, so the case typed is
        // kept.
        QTest::sendKeyEvent(QTest::Click, w, key, QString(c), Qt::NoModifier);
      }
    }
  }

 private slots:
  void init() {
    dir_ = std::make_unique<uitest::WorkFolder>();
    uitest::FailOnAnyWarning();
  }
  void cleanup() { dir_.reset(); }

  // Every edit the box can get from the keyboard reaches the type-ahead rules: a completion to
  // the same entry after any edit shows its lines again.
  void keysReachTheNameBox_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("view");
    // How many Change signals the whole key sequence gives; keys that only move the cursor, such
    // as Home and End, add none.
    QTest::addColumn<int>("changes");
    QTest::newRow("typed letter completes") << "p"
                                            << "print"
                                            << "print(1)\nprint(2)" << 1;
    QTest::newRow("enter adds nothing and changes nothing") << "z\n"
                                                            << "z"
                                                            << "" << 1;
    QTest::newRow("arrow key picks the first entry") << "^v"
                                                     << "print"
                                                     << "print(1)\nprint(2)" << 1;
    // "p" completes to "print" with "rint" selected (1), Backspace removes the selection and
    // leaves "p" (2), and "r" makes "pr", which completes again (3).
    QTest::newRow("backspace, retype") << "p\br"
                                       << "print"
                                       << "print(1)\nprint(2)" << 3;
    QTest::newRow("delete, retype") << "p\x7fr"
                                    << "print"
                                    << "print(1)\nprint(2)" << 3;
    // End drops the selection first, so Ctrl+Backspace takes the whole word and empties the box;
    // the second "p" then starts afresh.
    QTest::newRow("ctrl+backspace, retype") << "p>\x17p"
                                            << "print"
                                            << "print(1)\nprint(2)" << 3;
    QTest::newRow("ctrl+delete, retype") << "p<\x04p"
                                         << "print"
                                         << "print(1)\nprint(2)" << 3;
    QTest::newRow("cut, retype") << "p\x18r"
                                 << "print"
                                 << "print(1)\nprint(2)" << 3;
    // Five changes: "z", its removal, the pasted "x", its removal, and the "p" that completes.
    QTest::newRow("paste, retype") << "z\b\x16\bp"
                                   << "print"
                                   << "print(1)\nprint(2)" << 5;
    // "z" and "zq" are two changes; Home moves without one, and Delete then removes the "z", the
    // third. No record begins with "q", so the view stays empty.
    QTest::newRow("delete is a change too") << "zq<\x7f"
                                            << "q"
                                            << "" << 3;
  }

  void keysReachTheNameBox() {
    QFETCH(QString, keys);
    auto form = Start({"print=print(1)|print(2)", "pascal=begin|end", "Hello=hi"});
    QVERIFY(form);
    // Set anew for each row, since the cut row overwrites the clipboard. No record begins with
    // "x", so pasting it completes nothing.
    QGuiApplication::clipboard()->setText("x");
    auto* combo = Control<AutoCompleteComboBox>(form.get(), "ComboBox1");
    // An editable QComboBox by default adds its text to the list on Enter; the count taken here
    // must be unchanged after the keys.
    const int listed = combo->count();
    QSignalSpy changes(combo, &AutoCompleteComboBox::Change);
    Type(combo, keys);
    QTEST(combo->currentText(), "text");
    QTEST(Control<QPlainTextEdit>(form.get(), "Memo1")->toPlainText(), "view");
    QTEST(static_cast<int>(changes.count()), "changes");
    QCOMPARE(combo->count(), listed);
  }

  void refillingTheListKeepsTheTextAndShowsNothing() {
    auto form = Start({"alpha=a"});
    auto* combo = Control<AutoCompleteComboBox>(form.get(), "ComboBox1");
    QSignalSpy changes(combo, &AutoCompleteComboBox::Change);
    // Set by code, not by a key: the spy is already listening, so this must not count as a Change
    // either.
    combo->lineEdit()->setText("typed");
    // Start() cleared the table and the form loaded slot 1 back from the file, so the refilled
    // list has two names.
    PutSlot(2, "beta=b");
    form->FillNameList();
    QCOMPARE(combo->currentText(), QString("typed"));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(Control<QPlainTextEdit>(form.get(), "Memo1")->toPlainText(), QString());
  }

  void viewHoldsTheWorstCaseInFull() {
    const std::string line(128, 'w');
    std::string entry = "same=" + line;
    // The entry already has its first line, so counting from 2 to 100 adds 99 more. 300 entries of
    // 100 lines give the 30000 blocks expected below, all under one name so that a single
    // completion shows them together.
    for (int j = 2; j <= 100; ++j) entry += "|" + line;
    auto form = Start(std::vector<std::string>(300, entry));
    Type(Control(form.get(), "ComboBox1"), "same");
    auto* memo = Control<QPlainTextEdit>(form.get(), "Memo1");
    QCOMPARE(memo->document()->blockCount(), 30000);
    QCOMPARE(memo->document()->lastBlock().text(), QString::fromStdString(line));
  }

  void startsInAnEmptyFolder() {
    auto form = Start({});
    QCOMPARE(Control<QComboBox>(form.get(), "ComboBox1")->count(), 0);
    QVERIFY(QFile::exists("path.txt"));
    QCOMPARE(QFile("path.txt").size(), 0);
    QVERIFY(!QFile::exists("file.base"));  // nothing is saved on the way
  }

  void windowIsTheTranslucentTopmostStrip() {
    auto form = Start({});
    QCOMPARE(form->windowTitle(), QString("Любимые скрипты!"));
    QVERIFY(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Window types share bits, so the masked value is compared whole: testing for the bits of
    // Qt::Tool would also accept Qt::SplashScreen, which contains them.
    QVERIFY((form->windowFlags() & Qt::WindowType_Mask) == Qt::Tool);
    // Opacity is a fraction from 0 to 1; scaling and rounding bring it back to the step out of 255
    // without tripping over floating-point error.
    QCOMPARE(qRound(form->windowOpacity() * 255), 200);
    auto* status = Control<QStatusBar>(form.get(), "StatusBar1");
    QCOMPARE(status->toolTip(), QString("Здесь вы можете, установит путь вашей системы программирования "));
    QCOMPARE(form->centralWidget()->height() + status->height(), 124);
    QStringList items;
    auto* file = Control<QMenu>(form.get(), "File1");
    for (QAction* a : file->actions()) items << a->text();
    QCOMPARE(file->title(), QString("File"));
    QCOMPARE(items, (QStringList{"Путь проги", "Редактировать базу", "Exit"}));
    QVERIFY(!form->windowIcon().isNull());
  }

  // Tab and Shift+Tab move through Memo1, ComboBox1 and Button1; the view takes no tab.
  void tabMovesTheFocusInTabOrder() {
    auto form = Start({});
    // Widgets report focus only in an active window, so the form must be active before any
    // hasFocus() check.
    QVERIFY(uitest::ShowActive(form.get()));
    auto* memo = Control<QPlainTextEdit>(form.get(), "Memo1");
    auto* combo = Control<QComboBox>(form.get(), "ComboBox1");
    auto* run = Control(form.get(), "Button1");
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClick(memo, Qt::Key_Tab);
    QTRY_VERIFY(combo->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(run->hasFocus());
    QTest::keyClick(run, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(combo->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(memo->hasFocus());
    // A QPlainTextEdit inserts a tab character by default; empty text shows that the Tab key only
    // moved the focus.
    QCOMPARE(memo->toPlainText(), QString());
  }

  // The designed 8-point font: every caption fits the size it was designed for.
  void captionsFitTheirDesignedSizes() {
    auto form = Start({});
    TForm3 editor;
    for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(&editor)}) {
      QCOMPARE(window->font().pointSize(), 8);
      for (QPushButton* b : window->findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(b);
        // The area left for the caption once the style has taken its borders, which is narrower
        // than the button itself.
        const QRect inside = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= inside.width(),
                 qPrintable(b->objectName() + " \"" + b->text() + "\" does not fit"));
      }
    }
  }

  // The 8-point face is the strip's and the editor's: the drop-down menu, a window of its own,
  // and message boxes keep the desktop's font, and the memo shows its text in the strip's.
  void theDesignedFontStaysInTheDesignedWindows() {
    const QFont desktop = QApplication::font();
    auto form = Start({});
    QCOMPARE(QApplication::font(), desktop);
    QVERIFY(desktop.pointSize() != 8 || desktop.family() != "Liberation Sans");
    QTRY_COMPARE(Control<QMenu>(form.get(), "File1")->font(), desktop);
    auto* memo = Control<QPlainTextEdit>(form.get(), "Memo1");
    QCOMPARE(memo->font().pointSize(), 8);
    QCOMPARE(memo->document()->defaultFont(), memo->font());
  }

  void docksAlongTheBottomOnEveryShow() {
    auto form = Start({});
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QRect area = form->screen()->availableGeometry();
    // Polled because the window system may apply a move some time after the show; the left edge
    // and width are read once this has settled.
    QTRY_COMPARE(form->frameGeometry().bottom(), area.bottom());
    QCOMPARE(form->frameGeometry().left(), area.left());
    QCOMPARE(form->frameGeometry().width(), area.width());
    form->move(100, 100);  // dragged away by its caption, at once after the show: it stays there
    QTRY_COMPARE(form->frameGeometry().topLeft(), QPoint(100, 100));
    // Time for a late docking step to run, which would pull the window back to the bottom after
    // the move had seemed to succeed.
    QTest::qWait(300);
    QCOMPARE(form->frameGeometry().topLeft(), QPoint(100, 100));
    form->ToggleMainWindow();
    QVERIFY(!form->isVisible());
    form->ToggleMainWindow();
    QVERIFY(form->isVisible());
    QTRY_COMPARE(form->frameGeometry().bottom(), area.bottom());
    QCOMPARE(form->frameGeometry().left(), area.left());
    QCOMPARE(form->frameGeometry().width(), area.width());
  }

  // Docked across a screen narrower than the strip was designed for (the offscreen one, 800 px;
  // any at a scale), the view ends as far in from the strip's right edge as designed, its scroll
  // bar in sight; across a wider one (a real X server's) it keeps its designed size.
  void viewStaysWholeWithinTheStrip() {
    auto form = Start({});
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const int width = form->screen()->availableGeometry().width();
    QTRY_COMPARE(form->frameGeometry().width(), width);
    auto* memo = Control<QPlainTextEdit>(form.get(), "Memo1");
    QTRY_COMPARE(memo->parentWidget()->width(), form->width());
    QCOMPARE(memo->geometry(), QRect(168, 0, std::min(793, form->width() - 5 - 168), 105));
    const QScrollBar* bar = memo->verticalScrollBar();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->mapTo(form.get(), QPoint(bar->width(), 0)).x() <= form->width() - 5);
  }

  // Ctrl+Shift+C copies the lines the view shows, exactly as shown, from the name box or the view;
  // the box's text and the view's selection stay, and Ctrl+C still copies the selection only.
  void copyKeyPutsTheShownLinesOnTheClipboard_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("from the name box") << "ComboBox1";
    QTest::newRow("from the view") << "Memo1";
  }
  void copyKeyPutsTheShownLinesOnTheClipboard() {
    QFETCH(QString, from);
    // Blanks, a tab and a no-break space as they are, and a line longer than the view is wide.
    const std::string wide(120, 'w');
    auto form = Start({"print=  print(1)|\tx\xa0y||" + wide});
    QVERIFY(form);
    QVERIFY(uitest::ShowActive(form.get()));
    auto* combo = Control<AutoCompleteComboBox>(form.get(), "ComboBox1");
    auto* memo = Control<QPlainTextEdit>(form.get(), "Memo1");
    combo->setFocus();
    Type(combo, "p");
    QCOMPARE(combo->currentText(), QString("print"));
    QWidget* control = Control(form.get(), from.toLatin1().constData());
    control->setFocus();
    QTextCursor selected = memo->textCursor();
    selected.setPosition(2);
    selected.setPosition(7, QTextCursor::KeepAnchor);  // "print"
    memo->setTextCursor(selected);
    const QString shown = QString("  print(1)\n\tx") + QChar(0xa0) + "y\n" + QString::fromStdString(wide);
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(control, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    QCOMPARE(combo->currentText(), QString("print"));
    QCOMPARE(memo->textCursor().selectedText(), QString("print"));
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("print"));
  }

  // A view that shows nothing has nothing to copy: the clipboard keeps what it held.
  void copyKeyWithAnEmptyViewLeavesTheClipboard() {
    auto form = Start({"print=x"});
    QVERIFY(uitest::ShowActive(form.get()));
    QGuiApplication::clipboard()->setText("kept");
    QTest::keyClick(Control(form.get(), "ComboBox1"), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));
  }

  void errorTextSurvivesMenuHovering() {
    auto form = Start({});
    form->ShowStatus(u"ERROR!");
    // Qt sends an empty status tip when the pointer leaves a menu item, and QMainWindow by default
    // shows it, which would wipe the message.
    QStatusTipEvent tip(QString{});
    QCoreApplication::sendEvent(form.get(), &tip);
    QCOMPARE(Control<QStatusBar>(form.get(), "StatusBar1")->currentMessage(), QString("ERROR!"));
  }

  // The editor is made at its first open, not with the strip: the first "Редактировать базу" makes
  // and shows it, a later one shows that same window again, and it goes with the strip.
  void editorIsMadeAtItsFirstOpen() {
    auto form = Start({});
    QCOMPARE(Form3, nullptr);
    Control<QAction>(form.get(), "N4")->trigger();
    const QPointer<TForm3> first = Form3;
    QVERIFY(first != nullptr);
    QVERIFY(first->isVisible());
    first->close();
    Control<QAction>(form.get(), "N4")->trigger();
    QVERIFY(first != nullptr);
    QCOMPARE(Form3, first.data());
    QVERIFY(first->isVisible());
    form.reset();
    QVERIFY(first == nullptr);
    QCOMPARE(Form3, nullptr);
  }

  void closingTheStripEndsTheProgramWhileTheEditorIsOpen() {
    auto form = Start({});
    TForm3 editor;
    editor.show();
    bool quit = false;
    QMetaObject::Connection c = connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { quit = true; });
    // Queued so that it fires inside exec() below; a quit requested before the loop runs would
    // have no effect.
    QTimer::singleShot(0, form.get(), [&] { Control<QAction>(form.get(), "Exit1")->trigger(); });
    // This exit emits aboutToQuit as well, so the flag alone could not tell the two ways out
    // apart; the exit code of 1 makes the comparison below fail.
    QTimer::singleShot(2000, qApp, [] { QCoreApplication::exit(1); });  // in case it never quits
    QCOMPARE(QCoreApplication::exec(), 0);
    // The lambda refers to a local variable while the test object outlives this function, so the
    // connection must end here.
    disconnect(c);
    QVERIFY(quit);
  }

  // A second start's request and `favscripts --toggle` reach the strip from its first show on.
  void requestsReachTheStripFromItsFirstShow() {
    auto form = Start({});
    QCOMPARE(platform::SendRequest(".", platform::StripRequest::Toggle), platform::ToggleResult::Toggled);
    QTRY_VERIFY(!form->isVisible());
    QCOMPARE(platform::SendRequest(".", platform::StripRequest::Show), platform::ToggleResult::Toggled);
    QTRY_VERIFY(form->isVisible());
  }

  void hidingTheStripDoesNotEndTheProgram() {
    auto form = Start({});
    bool quit = false;
    QMetaObject::Connection c = connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { quit = true; });
    form->ToggleMainWindow();
    // Runs the event loop briefly, so that anything the hiding has queued can take effect before
    // the flag is read.
    QTest::qWait(50);
    disconnect(c);
    QVERIFY(!quit);
    QVERIFY(!form->isVisible());
  }
};

UI_TEST_MAIN(StripTest)
#include "tst_strip.moc"
