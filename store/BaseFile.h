// The base file: "file.base" in the working directory, a headerless run of 13,029-byte records,
// record k being the byte image of slot k.
#pragma once

#include <functional>
#include <string_view>

#include "platform/file.h"

inline constexpr const char* kBaseFileName = "file.base";

// Fills the table from the file, once at start-up while the table is still zero. A missing or
// unreadable file, or anything but a regular file, leaves the table empty. Whole records only:
// a trailing part shorter than a record and records after the 300th are ignored, and a failed
// read keeps the whole records read before it. False when a file is there but could not be read
// whole (a read error, no read permission).
bool LoadBase();

// Starts LoadBase's read on a thread of its own, so that the file is read while the program does
// other work (the strip makes its controls); `first`, other start-up work, runs on that thread
// before the read. The next LoadBase waits for both and gives the read's outcome. Nothing may
// touch the table or ask of the load in between. Where no thread can be made, `first` runs
// before this call returns and that LoadBase reads the file itself.
void StartLoadingBase(const std::function<void()>& first = {});

// Why the last LoadBase could not read the file whole (none when it could).
std::error_code BaseLoadError();

// What the last LoadBase found at the name instead of a regular file ("a folder", "a FIFO"),
// read as no file; empty when it found one, or nothing.
std::string_view BaseNoRegularFile();

// Writes all 300 records, atomically: true once they are in place (also where the system did
// not confirm them on disk), false when they are not, the old file as it was (unless a write into
// the file itself failed and its old bytes could not be put back: WriteBase says so). False for a
// file marked read-only, for anything but a regular file, and while the base file LoadBase could
// not read whole (a read error, no read permission) is still there, or could not be told from
// another: that file is never overwritten with what little was read. Once it is removed or
// replaced by another file, saving works again.
bool SaveBase();

// SaveBase, saying what it came to and why: for messages that name the cause.
platform::SaveResult WriteBase();
