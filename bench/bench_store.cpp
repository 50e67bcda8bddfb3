// LoadBase and SaveBase of a full base, each beside the plain system calls that move the same
// bytes: read() for the load; write(), fdatasync(), rename() and a folder sync for the save.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "store/BaseFile.h"
#include "store/ScriptTable.h"

namespace {

alignas(64) char floorBuffer[sizeof(TScriptTable)];

void FillFullTable() {
  for (int k = 1; k <= kSlotCount; ++k) {
    StoreText(ScriptTable[k].Name, "script " + std::to_string(k));
    for (int j = 1; j <= kLinesPerScript; ++j)
      StoreText(ScriptTable[k].Lines[j], std::string(128, 'a' + j % 26));
  }
}

void BM_LoadBase(benchmark::State& state) {
  for (auto _ : state) {
    LoadBase();
    benchmark::DoNotOptimize(ScriptTable);
  }
}

void BM_LoadFloor_read(benchmark::State& state) {
  for (auto _ : state) {
    int fd = ::open(kBaseFileName, O_RDONLY);
    size_t done = 0;
    while (done < sizeof floorBuffer) {
      ssize_t n = ::read(fd, floorBuffer + done, sizeof floorBuffer - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(floorBuffer);
  }
}

void BM_SaveBase(benchmark::State& state) {
  for (auto _ : state) {
    if (!SaveBase()) state.SkipWithError("save failed");
  }
}

void BM_SaveFloor_write_sync_rename(benchmark::State& state) {
  std::memcpy(floorBuffer, &ScriptTable, sizeof floorBuffer);
  for (auto _ : state) {
    int fd = ::open("floor.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    while (done < sizeof floorBuffer) {
      ssize_t n = ::write(fd, floorBuffer + done, sizeof floorBuffer - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::fdatasync(fd);
    ::close(fd);
    ::rename("floor.tmp", "floor.base");
    int dir = ::open(".", O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
  }
}

BENCHMARK(BM_LoadBase)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoadFloor_read)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveBase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFloor_write_sync_rename)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A folder of our own beside the build, on the disk the user's base would be on.
  char tmpl[] = "/var/tmp/favscripts-bench-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (dir == nullptr || ::chdir(dir) != 0) return 1;
  FillFullTable();
  if (!SaveBase()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
