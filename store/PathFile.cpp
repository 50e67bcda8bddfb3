/*
 * Reads and writes a one-line path file: ReadPathFile gathers chunks until a line end shows and
 * has FirstLine cut the text, and WritePathFile reduces ReplacePathFile's result to a bool.
 */
#include "store/PathFile.h"

#include "platform/file.h"

std::string FirstLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\x1a') break;
    if (c == '\r') {
      // A CR that is the text's last byte is dropped too; "a\rb\r\n" gives "ab".
      if (i + 1 < text.size() && text[i + 1] == '\n') break;
      continue;
    }
    line += c;
  }
  return line;
}

std::optional<std::string> ReadPathFile(const char* path) {
  platform::InputFile file(path, platform::InputFile::Trust::kOwnOnly);
  // Tested before IsOpen, so a refusal never reaches CreateEmptyFile and stays distinct from an
  // empty line.
  if (file.Refused()) return std::nullopt;
  if (!file.IsOpen()) {
    platform::CreateEmptyFile(path);
    return std::string();
  }
  // Only the first line counts, so stop reading once it has ended; a first line longer than any
  // path can be is no path at all, however long the file.
  std::string text;
  char chunk[4096];
  for (;;) {
    std::size_t n = file.Read(chunk, sizeof chunk);
    std::string_view part(chunk, n);
    text.append(part);
    if (n < sizeof chunk || part.find_first_of("\n\x1a") != std::string_view::npos) break;
    if (text.size() > kMaxPathLine) return std::string();
  }
  std::string line = FirstLine(text);
  // A line end in the 17th chunk leaves the loop before its size test: an LF after 66,000 bytes is
  // caught here.
  return line.size() > kMaxPathLine ? std::string() : line;
}

platform::SaveResult ReplacePathFile(const char* path, const std::string& programPath) {
  std::string text = programPath + "\r\n";
  return platform::SaveFile(path, text.data(), text.size());
}

bool WritePathFile(const char* path, const std::string& programPath) {
  return ReplacePathFile(path, programPath).Landed();
}

// With '/' as separator, "/opt/app/run" gives "/opt/app/"; without any separator the result is
// empty.
std::string FolderWithSeparator(std::string executablePath) {
  while (!executablePath.empty() && executablePath.back() != platform::kPathSeparator)
    executablePath.pop_back();
  return executablePath;
}
