// Any bytes as "path.txt": the first line never holds a line break, a CR or a Ctrl+Z, and the
// file reader (which reads in chunks and stops early) agrees with the reading of the whole text.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzWorkDir.h"
#include "store/PathFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterPrivateFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string line = FirstLine(text);
  if (line.size() > size || line.find_first_of("\r\n\x1a") != std::string::npos) ::abort();
  if (text.find_first_of("\r\n\x1a") == std::string_view::npos && line != text) ::abort();

  RewriteFile(kPathFileName, data, size);
  if (ReadPathFile(kPathFileName) != (line.size() > kMaxPathLine ? std::string() : line)) ::abort();
  return 0;
}
