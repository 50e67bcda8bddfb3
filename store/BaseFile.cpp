#include "store/BaseFile.h"

#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/file.h"
#include "store/ScriptTable.h"

namespace {

// Set when a base file was there but could not be read whole: saving the table over it would
// replace the user's collection with what little was read, so the save refuses while that same
// file is there. Once it is gone or replaced, the run's edits may be saved.
bool baseUnreadable = false;
std::error_code loadError;                   // why it could not be read
std::optional<platform::FileId> unreadBase;  // that file, when it could be told
std::string_view noRegularFile;              // what was there instead of a regular file

// StartLoadingBase's read, until LoadBase waits for it; at the latest the program's end does.
struct Loading {
  std::thread thread;
  ~Loading() {
    if (thread.joinable()) thread.join();
  }
} loading;

bool ReadBase() {
  platform::InputFile file(kBaseFileName);
  if (file.IsOpen()) {
    char* table = reinterpret_cast<char*>(&ScriptTable);
    std::size_t got = file.Read(table, sizeof ScriptTable);
    // A part record at the end is no record: leave its slot (and all after it) empty.
    std::size_t whole = got / sizeof(TScriptRec) * sizeof(TScriptRec);
    std::memset(table + whole, 0, sizeof ScriptTable - whole);
  }
  baseUnreadable = file.Failed();
  loadError = file.Error();
  noRegularFile = file.NoRegularFile();
  unreadBase = baseUnreadable ? platform::IdentifyFile(kBaseFileName) : std::nullopt;
  return !baseUnreadable;
}

}  // namespace

void StartLoadingBase(const std::function<void()>& first) {
  if (loading.thread.joinable()) {
    if (first) first();  // a read is on its way already
    return;
  }
  try {
    loading.thread = std::thread([first] {
      if (first) first();
      ReadBase();
    });
  } catch (const std::system_error&) {
    if (first) first();  // no thread: LoadBase reads the file
  }
}

bool LoadBase() {
  if (!loading.thread.joinable()) return ReadBase();
  loading.thread.join();  // the table and the outcome are the thread's from here on
  return !baseUnreadable;
}

platform::SaveResult WriteBase() {
  // A file that could not be told from another keeps the refusal for the whole run.
  if (baseUnreadable && (!unreadBase || platform::IdentifyFile(kBaseFileName) == unreadBase))
    return {platform::SaveResult::kNotSaved, {}, "it could not be read, so it is not overwritten"};
  return platform::SaveFile(kBaseFileName, &ScriptTable, sizeof ScriptTable);
}

bool SaveBase() { return WriteBase().Landed(); }

std::error_code BaseLoadError() { return loadError; }

std::string_view BaseNoRegularFile() { return noRegularFile; }
