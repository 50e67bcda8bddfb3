// The strip's list and view on the offscreen platform, each beside the bare Qt call that shows
// the same text: setPlainText on a plain QPlainTextEdit of the same size and wrapping.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "store/ScriptTable.h"
#include "ui/qt/AutoCompleteComboBox.h"
#include "ui/qt/Unit1.h"

namespace {

TForm1* strip = nullptr;
AutoCompleteComboBox* names = nullptr;
QPlainTextEdit* bare = nullptr;

// The text the view shows for a name, built the way a reader would expect it.
QString ExpectedText(const std::string& name) {
  QStringList lines;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (ReadText(ScriptTable[k].Name) != name) continue;
    for (int j = 1; j <= kLinesPerScript; ++j)
      if (!IsEmpty(ScriptTable[k].Lines[j])) lines << QString::fromLatin1(ReadText(ScriptTable[k].Lines[j]));
  }
  return lines.join('\n');
}

// Slots 1..299 named "script NNN", slot 300 "zlast"; every slot 100 lines of 128 characters.
void DistinctNames() {
  for (int k = 1; k <= kSlotCount; ++k) {
    StoreText(ScriptTable[k].Name,
              k == kSlotCount ? std::string("zlast") : "script " + std::to_string(1000 + k));
    for (int j = 1; j <= kLinesPerScript; ++j)
      StoreText(ScriptTable[k].Lines[j], std::string(128, 'a' + j % 26));
  }
}

void SameName() {
  for (int k = 1; k <= kSlotCount; ++k) StoreText(ScriptTable[k].Name, "same");
}

void Show(const std::string& name) {
  // A pick from the list runs the view for the picked name.
  names->lineEdit()->setText(QString::fromStdString(name));
  emit names->Change();
  QCoreApplication::processEvents();
}

void BM_FillNameList_300(benchmark::State& state) {
  DistinctNames();
  for (auto _ : state) strip->FillNameList();
}

void BM_ViewTypical_100_lines(benchmark::State& state) {
  DistinctNames();
  for (auto _ : state) Show("script 1150");
}

void BM_ViewTypicalFloor_setPlainText(benchmark::State& state) {
  DistinctNames();
  const QString text = ExpectedText("script 1150");
  for (auto _ : state) {
    bare->setPlainText(text);
    QCoreApplication::processEvents();
  }
}

void BM_ViewWorst_30000_lines(benchmark::State& state) {
  DistinctNames();
  SameName();
  for (auto _ : state) Show("same");
}

void BM_ViewWorstFloor_setPlainText(benchmark::State& state) {
  DistinctNames();
  SameName();
  const QString text = ExpectedText("same");
  for (auto _ : state) {
    bare->setPlainText(text);
    QCoreApplication::processEvents();
  }
}

// One typed letter that only the last of 300 entries begins with: a full walk of the list,
// the completion and the view of the completed name.
void BM_TypeOneLetter_300_entries(benchmark::State& state) {
  DistinctNames();
  strip->FillNameList();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
  for (auto _ : state) {
    state.PauseTiming();
    names->lineEdit()->clear();
    names->setCurrentIndex(-1);
    state.ResumeTiming();
    QCoreApplication::sendEvent(names, &press);
  }
}

BENCHMARK(BM_FillNameList_300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewTypical_100_lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewTypicalFloor_setPlainText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewWorst_30000_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewWorstFloor_setPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeOneLetter_300_entries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  ::chdir(dir.path().toLocal8Bit().constData());
  QApplication app(argc, argv);
  TForm1 form;
  form.show();
  strip = &form;
  names = form.findChild<AutoCompleteComboBox*>("ComboBox1");
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  QPlainTextEdit plain;
  plain.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  plain.setFont(memo->font());
  plain.resize(memo->size());
  plain.show();
  bare = &plain;
  QCoreApplication::processEvents();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
