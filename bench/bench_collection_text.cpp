// The collection's text for a full collection (300 slots of 100 lines of 128 characters, half
// of them Cyrillic, so that the UTF-8 is two bytes a character there): export (the text made
// and written) beside a plain write of the same text, import (read and understood) beside a
// plain read of it.
//
// Each buffer of the text is fresh memory from the system, as in a program that exports or imports
// once: glibc's allocator would otherwise hand back freed blocks or fresh ones depending on what
// ran before (a different reporter, another benchmark), and the floor with them. So both floors
// move the text between the file and fresh memory: the write's floor writes a copy made in fresh
// memory, as the export writes the text it has just made there.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "forms/CollectionText.h"
#include "store/ScriptTable.h"

namespace {

constexpr const char* kTextFile = "collection.txt";

std::unique_ptr<TScriptTable> FullTable() {
  auto table = std::make_unique<TScriptTable>();
  for (int k = 1; k <= kSlotCount; ++k) {
    StoreText((*table)[k].Name, std::string(kMaxText, static_cast<char>(k % 2 ? 'n' : '\xEE')));
    for (int j = 1; j <= kLinesPerScript; ++j) {
      std::string line(kMaxText, static_cast<char>('a' + j % 26));
      for (int i = 0; i < kMaxText; i += 2) line[i] = static_cast<char>(0xC0 + (i + j) % 64);
      StoreText((*table)[k].Lines[j], line);
    }
  }
  return table;
}

void Write(const std::string& text) {
  std::FILE* f = std::fopen(kTextFile, "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The whole file in one buffer of its size, read in one go.
std::string Read() {
  std::FILE* f = std::fopen(kTextFile, "rb");
  std::fseek(f, 0, SEEK_END);
  std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  return text;
}

void BM_Export(benchmark::State& state) {
  const auto table = FullTable();
  for (auto _ : state) Write(forms::CollectionText(*table));
  state.counters["text_MB"] = static_cast<double>(Read().size()) / 1e6;
}

void BM_ExportFloor_write(benchmark::State& state) {
  const std::string text = forms::CollectionText(*FullTable());
  for (auto _ : state) Write(std::string(text));
}

void BM_Import(benchmark::State& state) {
  Write(forms::CollectionText(*FullTable()));
  auto table = std::make_unique<TScriptTable>();
  for (auto _ : state) {
    if (forms::ReadCollectionText(Read(), *table)) state.SkipWithError("the text did not read");
    benchmark::DoNotOptimize(table->Item[0]);
  }
}

void BM_ImportFloor_read(benchmark::State& state) {
  Write(forms::CollectionText(*FullTable()));
  for (auto _ : state) benchmark::DoNotOptimize(Read());
}

BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportFloor_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFloor_read)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A fixed threshold also turns off the allocator's own, which moves with the blocks freed.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  char tmpl[] = "/var/tmp/favscripts-bench-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (dir == nullptr || ::chdir(dir) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
