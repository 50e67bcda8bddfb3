#include "forms/LaunchLine.h"

#include "platform/process.h"

namespace forms {

namespace {

bool IsBlank(char c, ArgumentRules rules) {
  return c == ' ' || c == '\t' || (rules == ArgumentRules::Shell && c == '\n');
}

// Double-quoted text from the quote at text[i] into `word`, i left on the closing quote; false
// when it never closes. Inside double quotes a backslash quotes only what the shell would treat
// specially.
bool ReadDoubleQuoted(std::string_view text, std::size_t& i, std::string& word) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == '"') return true;
    if (text[i] == '\\' && i + 1 < text.size() &&
        std::string_view("$`\"\\\n").find(text[i + 1]) != std::string_view::npos) {
      if (text[++i] != '\n') word += text[i];
    } else {
      word += text[i];
    }
  }
  return false;
}

// The piece of a shell word that starts at text[i] (a backslash and what it quotes, a quoted
// text, or one character) into `word`, i left on its last character. Whether it makes a word (a
// backslash before a line break joins the lines and makes none); nullopt for an unclosed quote.
std::optional<bool> ReadShellPiece(std::string_view text, std::size_t& i, std::string& word) {
  const char c = text[i];
  if (c == '\\') {
    if (i + 1 == text.size()) {
      word += '\\';
      return true;
    }
    if (text[++i] == '\n') return false;
    word += text[i];
    return true;
  }
  if (c == '\'') {
    const std::size_t close = text.find('\'', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    word.append(text.substr(i + 1, close - i - 1));
    i = close;
    return true;
  }
  if (c == '"') {
    if (!ReadDoubleQuoted(text, i, word)) return std::nullopt;
    return true;
  }
  word += c;
  return true;
}

std::optional<std::vector<std::string>> SplitShellWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsBlank(text[i], ArgumentRules::Shell)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    const std::optional<bool> piece = ReadShellPiece(text, i, word);
    if (!piece) return std::nullopt;
    inWord = inWord || *piece;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

// A run of backslashes at text[i] into `word`, as Windows reads them: 2n backslashes and a quote
// are n backslashes, and the quote opens or closes; 2n+1 are n backslashes and a quote of the
// text; before anything else they are as written.
void ReadBackslashes(std::string_view text, std::size_t& i, std::string& word) {
  std::size_t n = 0;
  while (i < text.size() && text[i] == '\\') ++n, ++i;
  if (i < text.size() && text[i] == '"') {
    word.append(n / 2, '\\');
    if (n % 2 == 1) word += text[i++];
  } else {
    word.append(n, '\\');
  }
}

// One Windows argument from text[i], which is no blank, to the blank that ends it.
std::string ReadWindowsArgument(std::string_view text, std::size_t& i) {
  std::string word;
  bool quoted = false;
  while (i < text.size() && (quoted || !IsBlank(text[i], ArgumentRules::Windows))) {
    if (text[i] == '\\') {
      ReadBackslashes(text, i, word);
    } else if (text[i] == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        word += '"';  // "" inside quotes is a quote of the text
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else {
      word += text[i++];
    }
  }
  return word;
}

std::vector<std::string> SplitWindowsArguments(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i], ArgumentRules::Windows)) ++i;
    if (i == text.size()) break;
    words.push_back(ReadWindowsArgument(text, i));
  }
  return words;
}

}  // namespace

std::optional<std::vector<std::string>> SplitArguments(std::string_view text, ArgumentRules rules) {
  if (rules == ArgumentRules::Shell) return SplitShellWords(text);
  return SplitWindowsArguments(text);
}

namespace {

bool IsSeparator(char c, ArgumentRules rules) {
  return c == '/' || (rules == ArgumentRules::Windows && c == '\\');
}

std::size_t FirstSeparator(std::string_view text, ArgumentRules rules) {
  return rules == ArgumentRules::Windows ? text.find_first_of("/\\") : text.find('/');
}

// How far an unquoted line reaches into the folders it names: the end of the longest leading part
// that names an existing folder as a path does (with a separator in it or right after it) and
// that holds a blank; 0 for none. Only such a part can be cut short at a blank.
std::size_t FolderReach(std::string_view line, ArgumentRules rules, const LaunchFiles& files) {
  std::size_t firstBlank = 0;
  while (firstBlank < line.size() && !IsBlank(line[firstBlank], rules)) ++firstBlank;
  const std::size_t firstSeparator = FirstSeparator(line, rules);
  for (std::size_t end = line.size(); end > firstBlank; --end) {
    const bool partEnds = end == line.size() || IsBlank(line[end], rules) || IsSeparator(line[end], rules);
    if (partEnds && firstSeparator <= end && files.isFolder(std::string(line.substr(0, end)))) return end;
  }
  return 0;
}

// The program `name` finds and the arguments `rest` writes; nothing when either fails.
std::optional<Command> WithArguments(const std::string& name, std::string_view rest, ArgumentRules rules,
                                     const LaunchFiles& files) {
  std::string program = files.findProgram(name);
  if (program.empty()) return std::nullopt;
  std::optional<std::vector<std::string>> arguments = SplitArguments(rest, rules);
  if (!arguments) return std::nullopt;
  return Command{std::move(program), std::move(*arguments), std::string(rest)};
}

// A line that starts with a quote: the quoted program, the rest its arguments.
std::optional<Command> ParseQuoted(std::string_view line, ArgumentRules rules, const LaunchFiles& files) {
  if (rules == ArgumentRules::Windows) {
    // As Windows reads a program's name: up to the next quote, no escapes.
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return WithArguments(std::string(line.substr(1)), {}, rules, files);
    return WithArguments(std::string(line.substr(1, close - 1)), line.substr(close + 1), rules, files);
  }
  std::optional<std::vector<std::string>> words = SplitShellWords(line);
  if (!words || words->empty()) return std::nullopt;
  std::string program = files.findProgram(words->front());
  if (program.empty()) return std::nullopt;
  words->erase(words->begin());
  return Command{std::move(program), std::move(*words), {}};
}

}  // namespace

std::optional<Command> ParseLaunchLine(std::string_view line, ArgumentRules rules, const LaunchFiles& files) {
  if (line.empty()) return std::nullopt;
  // A line naming one file is that file, as the dialog writes it; a bare name is looked for.
  if (FirstSeparator(line, rules) != std::string_view::npos && files.isFile(std::string(line)))
    return Command{std::string(line), {}, {}};
  // Blanks before the program or after the last argument are no part of either.
  while (!line.empty() && IsBlank(line.front(), rules)) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back(), rules)) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  if (line.front() == '"' || (rules == ArgumentRules::Shell && line.front() == '\''))
    return ParseQuoted(line, rules, files);

  // Longest first: every end of a word, the line's end included, past the folders the line
  // goes through.
  const std::size_t reach = FolderReach(line, rules, files);
  for (std::size_t end = line.size(); end > reach; --end) {
    const bool wordEnds = end == line.size() || (IsBlank(line[end], rules) && !IsBlank(line[end - 1], rules));
    if (!wordEnds) continue;
    std::optional<Command> command =
        WithArguments(std::string(line.substr(0, end)), line.substr(end), rules, files);
    if (!command) continue;
    if (end < line.size() && files.othersMayHavePut(command->program)) return std::nullopt;
    return command;
  }
  return std::nullopt;
}

namespace {

#ifdef _WIN32
constexpr ArgumentRules kSystemRules = ArgumentRules::Windows;
#else
constexpr ArgumentRules kSystemRules = ArgumentRules::Shell;
#endif

}  // namespace

std::optional<Command> ParseLaunchLine(std::string_view line) {
  return ParseLaunchLine(
      line, kSystemRules,
      {platform::NamesFile, platform::NamesFolder, platform::FindProgram, platform::OthersMayHavePut});
}

std::string ProgramOthersMayHavePut(std::string_view line) {
  std::string refused;
  ParseLaunchLine(
      line, kSystemRules,
      {platform::NamesFile, platform::NamesFolder, platform::FindProgram, [&](const std::string& program) {
         const bool others = platform::OthersMayHavePut(program);
         if (others && refused.empty()) refused = program;
         return others;
       }});
  return refused;
}

}  // namespace forms
