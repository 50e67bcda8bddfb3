// The command line before any window: each set of arguments gives its exit code and output and
// writes nothing it should not; export and import through real files in a working folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/KernelSetting.h"
#include "../support/RequireRoot.h"
#include "../support/TestFiles.h"
#include "../support/TestUsers.h"
#include "app/ProgramArguments.h"
#include "commandline/ProgramCommands.h"
#include "platform/display.h"
#include "platform/lock.h"
#include "platform/posix/fd.h"
#include "platform/toggle.h"
#include "store/ScriptTable.h"

namespace {

namespace fs = std::filesystem;
using platform::Fd;
using testfiles::ReadFile;
using testfiles::WorkFolder;
using testfiles::WriteFile;

struct Outcome {
  std::optional<int> code;
  std::string out, err;
};

std::string Slurp(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) s.append(buffer, n);
  std::fclose(f);
  return s;
}

// `body` with its standard streams on files: `input` on standard input, what it writes to
// standard output and error returned; standard output on the file `output` instead where one is
// named (a device).
Outcome Captured(const std::function<std::optional<int>()>& body, const std::string& input = {},
                 const char* output = nullptr) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = output != nullptr ? std::fopen(output, "w") : std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fputs(input.c_str(), in);
  std::rewind(in);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved[3] = {::dup(0), ::dup(1), ::dup(2)};
  ::dup2(::fileno(in), 0);
  ::dup2(::fileno(out), 1);
  ::dup2(::fileno(err), 2);
  std::clearerr(stdin);
  Outcome o;
  o.code = body();
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 0; fd < 3; ++fd) {
    ::dup2(saved[fd], fd);
    ::close(saved[fd]);
  }
  std::clearerr(stdin);
  std::fclose(in);
  if (output != nullptr) {
    std::fclose(out);
  } else {
    o.out = Slurp(out);
  }
  o.err = Slurp(err);
  return o;
}

// HandleProgramArguments, as Captured.
Outcome RunCommand(std::vector<std::string> args, const std::string& input = {},
                   const char* output = nullptr) {
  args.insert(args.begin(), "favscripts");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return Captured([&] { return HandleProgramArguments(static_cast<int>(args.size()), argv.data()); }, input,
                  output);
}

// What a pipe's other end writes until it closes; `fd` is closed after.
std::string ReadToEnd(int fd) {
  std::string all;
  char buffer[4096];
  while (const ssize_t n = ::read(fd, buffer, sizeof buffer)) {
    if (n < 0) break;
    all.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return all;
}

// Every file of the working folder with its contents.
std::map<std::string, std::string> Folder() {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(".")) files[e.path().filename().string()] = ReadFile(e.path());
  return files;
}

const std::string kText = "# favscripts collection\n=== 2 two\nline\n=== end\n";

// A base whose slots 1 and 300 hold text, and bytes after the counted ones that an import drops.
std::string SomeBase() {
  std::string base(sizeof(TScriptTable), '\0');
  auto* table = reinterpret_cast<TScriptTable*>(base.data());
  StoreText((*table)[1].Name, "first");
  StoreText((*table)[1].Lines[2], std::string("\0\r\n\t\xFF", 5));
  StoreText((*table)[300].Lines[100], std::string(128, '\x98'));
  (*table)[300].Name.Chars[3] = 'x';
  return base;
}

class Environment {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Case {
  const char* what;
  std::vector<std::string> args;
  std::optional<int> code;
  const char* out;  // a part of standard output, or "" for none at all
  const char* err;  // a part of standard error, or "" for none at all; "@" stands for the working folder
  std::string input = {};
};

class CommandLine : public testing::TestWithParam<Case> {};

// Nothing in the working folder changes: not the base, not a file named on the command line.
TEST_P(CommandLine, ExitsWithItsCodeAndWritesNothing) {
  const Case& c = GetParam();
  WorkFolder dir;
  WriteFile("file.base", SomeBase());
  WriteFile("bad.txt", kText + "=== 2 again\n=== end\n");
  WriteFile("dir.txt", "");
  const auto before = Folder();
  Environment env;
  env.Set("QT_QPA_PLATFORM", "offscreen");
  env.Set("DISPLAY", nullptr);
  env.Set("WAYLAND_DISPLAY", nullptr);

  const Outcome o = RunCommand(c.args, c.input);

  EXPECT_EQ(o.code, c.code);
  if (*c.out == '\0') {
    EXPECT_EQ(o.out, "");
  } else {
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
  }
  if (*c.err == '\0') {
    EXPECT_EQ(o.err, "");
  } else {
    std::string err = c.err;
    if (const auto at = err.find('@'); at != std::string::npos)
      err.replace(at, 1, fs::current_path().string());
    EXPECT_NE(o.err.find(err), std::string::npos) << o.err;
  }
  // An error is one line.
  if (o.code == 1) {
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  }
  EXPECT_EQ(Folder(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(
        Case{"no arguments: on to the windows", {}, std::nullopt, "", ""},
        // Through the launcher the folder it is started in is the program's own.
        Case{"--help",
             {"--help"},
             0,
             "in the folder it is started from: through the launcher on\nyour PATH and from the menu "
             "(Linux), the "
             "program's own folder.\n",
             ""},
        Case{"-h", {"-h"}, 0, "--list         prints the used slots", ""},
        Case{"--version", {"--version"}, 0, "favscripts 0.", ""},
        Case{"an unknown option",
             {"--bogus"},
             2,
             "",
             "favscripts: unknown option \"--bogus\"\nUsage: favscripts"},
        Case{"--toggle with more",
             {"--toggle", "x"},
             2,
             "",
             "favscripts: unexpected argument \"x\" after --toggle\nUsage: favscripts"},
        Case{"an argument alone",
             {"file.base"},
             2,
             "",
             "favscripts: unexpected argument \"file.base\"\nUsage:"},
        Case{"--help with more",
             {"--help", "x"},
             2,
             "",
             "favscripts: unexpected argument \"x\" after --help\nUsage:"},
        Case{"--list with more",
             {"--list", "x"},
             2,
             "",
             "favscripts: unexpected argument \"x\" after --list\nUsage:"},
        Case{"--export without a file",
             {"--export"},
             2,
             "",
             "favscripts: --export needs a FILE\nUsage: favscripts"},
        Case{"--export with an empty name",
             {"--export", ""},
             2,
             "",
             "favscripts: --export needs a FILE\nUsage:"},
        Case{"--export with two files",
             {"--export", "a", "b"},
             2,
             "",
             "unexpected argument \"b\" after --export\nUsage:"},
        Case{"--import without a file",
             {"--import"},
             2,
             "",
             "favscripts: --import needs a FILE\nUsage: favscripts"},
        Case{"--import with an empty name",
             {"--import", ""},
             2,
             "",
             "favscripts: --import needs a FILE\nUsage:"},
        Case{"--import and --export",
             {"--import", "x", "--export", "y"},
             2,
             "",
             "favscripts: unexpected argument \"--export\" after --import\nUsage:"},
        Case{"--export to standard output", {"--export", "-"}, 0, "=== 1 first\n\n\u2400\u240D\u240A\t", ""},
        Case{"--export to a folder",
             {"--export", "."},
             1,
             "",
             "favscripts: could not write @ (it is no regular file)\n"},
        Case{"--import of a missing file",
             {"--import", "missing.txt"},
             1,
             "",
             "favscripts: could not read @/missing.txt (No such file or directory): nothing imported"},
        Case{"--import of a folder", {"--import", "."}, 1, "", "could not read @ (Is a directory)"},
        Case{"--import of a full path",
             {"--import", "/proc/no-such-folder/c2.txt"},
             1,
             "",
             "favscripts: could not read /proc/no-such-folder/c2.txt (No such file or directory): nothing "
             "imported"},
        Case{"--import of a bad text",
             {"--import", "bad.txt"},
             1,
             "",
             "favscripts: @/bad.txt, line 5: slot 2 is given twice (first on line 2)"},
        Case{"--import of an empty file",
             {"--import", "dir.txt"},
             1,
             "",
             "favscripts: @/dir.txt, line 1: expected"},
        Case{"--import of a bad standard input",
             {"--import", "-"},
             1,
             "",
             "favscripts: standard input, line 2: expected \"=== <slot> <name>\"",
             "# favscripts collection\nx\n"}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// A display number no X server has taken here: no socket, no lock file.
std::string DeadDisplay() {
  for (int n = 4000;; ++n) {
    const std::string number = std::to_string(n);
    if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock"))
      return ":" + number;
  }
}

// An X server that takes connections and never answers them: a listener whose connections wait in
// its queue. Its display is 127.0.0.1:<port - 6000>.
class SilentDisplay {
 public:
  SilentDisplay() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_.get(), 16) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    name_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port) - 6000);
  }
  const std::string& name() const { return name_; }

 private:
  Fd listener_{::socket(AF_INET, SOCK_STREAM, 0)};
  std::string name_;
};

// The program itself, started in the working folder with DISPLAY as given (nullptr: not set) and
// no toolkit platform asked for: its exit code (-1 when killed by the 20 s alarm), what it wrote
// to standard error, and how long it ran until it closed that.
struct Started {
  int code;
  std::string err;
  double seconds;
};
Started StartProgram(const char* display) {
  int err[2];
  if (::pipe(err) != 0) return {-2, "no pipe", 0};
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int none = ::open("/dev/null", O_RDWR);
    ::dup2(none, 0);
    ::dup2(none, 1);
    ::dup2(err[1], 2);
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    if (display != nullptr)
      ::setenv("DISPLAY", display, 1);
    else
      ::unsetenv("DISPLAY");
    ::alarm(20);  // survives the exec: a start that waits for ever is ended
    ::execl(FAVSCRIPTS_PROGRAM, "favscripts", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  const std::string said = ReadToEnd(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said, took.count()};
}

// No display, a gone one, or one that takes the connection and never answers: the program ends
// with 1 and one line naming it, within the deadline and a little, and leaves the folder as it
// was (no base made, no file of its own).
TEST(CommandLineDisplay, WithoutOneTheProgramEndsWithOneLineNamingIt) {
  WorkFolder dir;
  const std::string dead = DeadDisplay();
  const SilentDisplay silent;
  ASSERT_FALSE(silent.name().empty());
  const std::string unset = "favscripts: needs an X display, and DISPLAY is not set\n";
  const auto gone = [](const std::string& name) {
    return "favscripts: needs an X display, and the one DISPLAY names (\"" + name + "\") does not answer\n";
  };
  struct Case {
    const char* display;  // nullptr: not set
    std::string said;
  };
  for (const Case& c : {Case{nullptr, unset}, Case{"", unset}, Case{dead.c_str(), gone(dead)},
                        Case{silent.name().c_str(), gone(silent.name())}}) {
    SCOPED_TRACE(c.display != nullptr ? c.display : "(not set)");
    const Started s = StartProgram(c.display);
    EXPECT_EQ(s.code, 1);
    EXPECT_EQ(s.err, c.said);
    EXPECT_LT(s.seconds, platform::kWindowSystemDeadlineSeconds + 3.0);
    EXPECT_TRUE(fs::is_empty(".")) << "the start left files in its folder";
  }
  // The collection's commands need none.
  Environment env;
  env.Set("DISPLAY", dead.c_str());
  EXPECT_EQ(RunCommand({"--export", "-"}).code, 0);
}

// Started where XDG_RUNTIME_DIR is not set (from su, sudo or ssh), the strip says nothing of the
// toolkit's runtime folder, which it does not use; the toolkit's other notices still reach
// standard error.
TEST(Start, NoNoticeOfTheRuntimeFolderWithoutXdgRuntimeDir) {
  WorkFolder dir;
  Environment env;
  env.Set("XDG_RUNTIME_DIR", nullptr);
  env.Set("QT_QPA_PLATFORM", "offscreen");
  const pid_t strip = ::fork();
  if (strip == 0) {
    const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = ::open("/dev/null", O_RDWR);
    ::dup2(none, 0);
    ::dup2(none, 1);
    ::dup2(err, 2);
    ::execl(FAVSCRIPTS_PROGRAM, "favscripts", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(strip, 0);
  // Up once its window is: then it answers a request to show itself.
  bool up = false;
  for (int i = 0; i < 400 && !up; ++i) {
    up = platform::SendRequest(".", platform::StripRequest::Show) == platform::ToggleResult::Toggled;
    if (!up) ::usleep(50 * 1000);
  }
  ::kill(strip, SIGKILL);
  ::waitpid(strip, nullptr, 0);
  const std::string err = ReadFile("err.txt");
  ASSERT_TRUE(up) << err;
  EXPECT_EQ(err.find("XDG_RUNTIME_DIR"), std::string::npos) << err;
  EXPECT_NE(err.find("This plugin does not support"), std::string::npos) << err;
}

// --list against bases of every shape: the used slots in slot order, each name as the export
// writes it; nothing for an empty collection; no display asked for.
TEST(List, TheUsedSlotsOneALine) {
  struct Slot {
    int k;
    std::string name;
    std::vector<std::string> lines;
  };
  struct Case {
    const char* what;
    std::optional<std::vector<Slot>> base;  // none: no file.base at all
    std::string out;
  };
  const Case cases[] = {
      {"no file.base", std::nullopt, ""},
      {"an empty collection", std::vector<Slot>{}, ""},
      {"names as the export writes them",
       std::vector<Slot>{{300, "last", {}},
                         {1, "first", {"a line"}},
                         {2, "", {"a slot without a name"}},
                         {7, "\x01\xCF\xF0\xE8\tb", {}},
                         {11, "end", {}}},
       "1\tfirst\n2\t\n7\t\u2401\u041F\u0440\u0438\tb\n11\tend\n300\tlast\n"},
      // Script lines that read as a slot's line or a block's end are no slots.
      {"lines that look like slots",
       std::vector<Slot>{{9, "nine", {"=== 10 fake", "=== end", "\\=== end", "=== 12"}}, {20, "twenty", {}}},
       "9\tnine\n20\ttwenty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkFolder dir;
    if (c.base) {
      std::string base(sizeof(TScriptTable), '\0');
      auto* table = reinterpret_cast<TScriptTable*>(base.data());
      for (const Slot& slot : *c.base) {
        StoreText((*table)[slot.k].Name, slot.name);
        for (std::size_t j = 0; j < slot.lines.size(); ++j)
          StoreText((*table)[slot.k].Lines[static_cast<int>(j) + 1], slot.lines[j]);
      }
      // Bytes after a field's counted ones are no name.
      (*table)[150].Name.Chars[0] = 'x';
      WriteFile("file.base", base);
    }
    Environment env;
    env.Set("QT_QPA_PLATFORM", nullptr);
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    const Outcome o = RunCommand({"--list"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
  }
}

// An export over the collection's own file, by any name that leads to it, is refused in one
// line naming it, and writes nothing.
TEST(ExportImport, NeverOverTheCollectionItself) {
  WorkFolder dir;
  WriteFile("file.base", SomeBase());
  fs::create_directory("sub");
  ASSERT_EQ(::symlink("file.base", "link"), 0);
  ASSERT_EQ(::symlink("link", "link-to-link"), 0);
  ASSERT_EQ(::link("file.base", "hard"), 0);
  ASSERT_EQ(::symlink("../file.base", "sub/up"), 0);
  // Every name in the folder, and the collection's bytes.
  const auto state = [] {
    std::vector<std::string> names{ReadFile("file.base")};
    for (const auto& e : fs::recursive_directory_iterator(".")) names.push_back(e.path().string());
    std::sort(names.begin() + 1, names.end());
    return names;
  };
  const auto before = state();
  const std::string here = fs::current_path().string(), base = here + "/file.base";
  for (const std::string& target :
       {std::string("file.base"), std::string("./file.base"), std::string("sub/../file.base"), base,
        std::string("link"), std::string("link-to-link"), std::string("hard"), std::string("sub/up")}) {
    SCOPED_TRACE(target);
    const Outcome o = RunCommand({"--export", target});
    const std::string named = target[0] == '/' ? target : here + "/" + target;
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "favscripts: " + named + " is the collection's own file" +
                         (named == base ? "" : ", " + base) + ": nothing exported\n");
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(fs::is_symlink("link") && fs::is_symlink("sub/up"));
  }
  // A copy of it is another file.
  fs::copy_file("file.base", "copy.base");
  EXPECT_EQ(RunCommand({"--export", "copy.base"}).code, 0);
  EXPECT_EQ(ReadFile("copy.base"), RunCommand({"--export", "-"}).out);
}

// Export, then import in another folder: the base that comes out holds the same bytes in every
// field, and zeros after them.
TEST(ExportImport, CarriesTheCollectionToAnotherFolder) {
  std::string text;
  {
    WorkFolder from;
    WriteFile("file.base", SomeBase());
    ASSERT_EQ(RunCommand({"--export", "collection.txt"}).code, 0);
    text = ReadFile("collection.txt");
    ASSERT_EQ(RunCommand({"--export", "-"}).out, text);
  }
  WorkFolder to;
  WriteFile("file.base", std::string(sizeof(TScriptTable), 'z'));
  WriteFile("collection.txt", text);
  const Outcome o = RunCommand({"--import", "collection.txt"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out + o.err, "");
  std::string expected = SomeBase();
  reinterpret_cast<TScriptTable*>(expected.data())->Item[299].Name.Chars[3] = '\0';
  EXPECT_EQ(ReadFile("file.base"), expected);

  // Where there is no base yet, from standard input.
  fs::remove("file.base");
  ASSERT_EQ(RunCommand({"--import", "-"}, text).code, 0);
  EXPECT_EQ(ReadFile("file.base"), expected);
}

// A strip keeps its copy of the collection and saves it over the file: while one runs in the
// folder (holding the folder's shared lock), an import is refused.
TEST(ExportImport, RefusedWhileAStripRunsInTheFolder) {
  WorkFolder dir;
  WriteFile("file.base", SomeBase());
  WriteFile("collection.txt", kText);
  {
    const platform::FolderLock strip(dir.path().c_str(), platform::FolderLock::kShared);
    const Outcome o = RunCommand({"--import", "collection.txt"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "favscripts: a strip is running in " + fs::current_path().string() +
                         " and would overwrite the import at its next save: close it, then import\n");
    EXPECT_EQ(ReadFile("file.base"), SomeBase());
    EXPECT_EQ(RunCommand({"--export", "-"}).code, 0);  // reading is no danger
  }
  EXPECT_EQ(RunCommand({"--import", "collection.txt"}).code, 0);
  EXPECT_NE(ReadFile("file.base"), SomeBase());
}

// The lock is a file in the user's own folder, <home>/.cache/favscripts, the home from the user
// database: where a folder on the way is a link or another's, or others may use it, no lock can
// be had, and without one a running strip could not be told: the import is refused, naming the
// folder and why, rather than undone unseen at the strip's next save; a strip gets no lock either.
TEST(ExportImport, RefusedWhereNoLockOfTheUsersOwnCanBeHad) {
  REQUIRE_ROOT();
  WorkFolder dir;
  testfiles::TestAccounts accounts;
  ASSERT_TRUE(accounts.Make({false}));
  const testfiles::TestAccount& user = accounts.user(0);
  const std::string home = (dir.path() / "home").string();
  ASSERT_TRUE(accounts.GiveHome(0, home));
  fs::create_directories("program/elsewhere");
  ASSERT_EQ(::chown("program", user.uid, user.gid), 0);
  ASSERT_EQ(::chown("program/elsewhere", user.uid, user.gid), 0);
  WriteFile("program/file.base", SomeBase());
  WriteFile("program/collection.txt", kText);
  ASSERT_EQ(::chown("program/file.base", user.uid, user.gid), 0);
  const std::string cache = home + "/.cache", own = cache + "/favscripts";
  const auto usersCache = [&] {  // made here by root: given to the user, as if the user made it
    fs::create_directory(cache);
    ::chown(cache.c_str(), user.uid, user.gid);
  };
  struct Planted {
    const char* name;
    std::function<void()> plant;
    std::string says;
  };
  const std::vector<Planted> cases = {
      {"the home is another's", [&] { ::chown(home.c_str(), 0, 0); }, home + " is not this user's own"},
      {"the home may be written by others", [&] { ::chmod(home.c_str(), 0777); },
       home + " may be written by other users"},
      {"the home is missing", [&] { fs::remove_all(home); }, home + ": No such file or directory"},
      {".cache is a link", [&] { fs::create_directory_symlink(dir.path() / "program/elsewhere", cache); },
       cache + " is a link"},
      {"the folder is a link",
       [&] {
         usersCache();
         fs::create_directory_symlink(dir.path() / "program/elsewhere", own);
       },
       own + " is a link"},
      {"the folder may be used by others",
       [&] {
         usersCache();
         fs::create_directory(own);
         ::chown(own.c_str(), user.uid, user.gid);
         fs::permissions(own, fs::perms::all);
       },
       own + " may be used by other users"},
      {"the folder is another's",
       [&] {
         usersCache();
         fs::create_directory(own);
       },
       own + " is not this user's own"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home);
    ASSERT_TRUE(fs::create_directory(home));
    ASSERT_EQ(::chown(home.c_str(), user.uid, user.gid), 0);
    c.plant();
    const std::string expected = "favscripts: " + (fs::current_path() / "program").string() +
                                 " cannot be locked against a strip (" + c.says + "): nothing imported\n";
    EXPECT_EQ(testfiles::InChild([&] {
                if (!testfiles::BecomeUser(user) || ::chdir((dir.path() / "program").c_str()) != 0) return 99;
                const Outcome o = RunCommand({"--import", "collection.txt"});
                if (o.code != 1 || o.err != expected) {
                  std::fprintf(stderr, "%s", o.err.c_str());
                  return 1;
                }
                const platform::FolderLock strip(".", platform::FolderLock::kShared);
                return !strip.Held() && !strip.Refused() && strip.Why() == c.says ? 0 : 2;
              }),
              0);
    EXPECT_EQ(ReadFile("program/file.base"), SomeBase());
    EXPECT_TRUE(fs::is_empty("program/elsewhere"));
  }
  fs::remove_all(home);
  ASSERT_TRUE(fs::create_directory(home));
  ASSERT_EQ(::chown(home.c_str(), user.uid, user.gid), 0);
  EXPECT_EQ(testfiles::InChild([&] {
              if (!testfiles::BecomeUser(user) || ::chdir((dir.path() / "program").c_str()) != 0) return 99;
              const Outcome o = RunCommand({"--import", "collection.txt"});
              std::fputs(o.err.c_str(), stderr);
              return o.code.value_or(-1);
            }),
            0);
  EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
}

// The lock's place does not follow the environment: a strip started from the desktop
// (XDG_RUNTIME_DIR set) and an import from su, cron or ssh (unset), or the other way round, meet
// in the same lock; a folder another user planted where an older lock was kept changes nothing.
TEST(ExportImport, TheEnvironmentDoesNotMoveTheLock) {
  WorkFolder dir;
  WriteFile("file.base", SomeBase());
  WriteFile("collection.txt", kText);
  fs::create_directory("run");
  fs::permissions("run", fs::perms::owner_all);
  const std::string run = (dir.path() / "run").string();
  // The /tmp folder an older lock used, planted: a link, and where root can, another's 0777 folder.
  const std::string planted = "/tmp/favscripts-" + std::to_string(::geteuid());
  const std::string aside = planted + ".aside-" + std::to_string(::getpid());
  const bool moved = ::rename(planted.c_str(), aside.c_str()) == 0;
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "planted link" : "planted folder");
    fs::remove_all(planted);
    if (link) {
      fs::create_directory_symlink(dir.path(), planted);
    } else {
      fs::create_directory(planted);
      fs::permissions(planted, fs::perms::all);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(planted.c_str(), testfiles::kNobody, testfiles::kNoGroup), 0);
      }
    }
    for (const bool stripHasIt : {true, false}) {
      SCOPED_TRACE(stripHasIt ? "the strip has XDG_RUNTIME_DIR" : "the import has XDG_RUNTIME_DIR");
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t strip = ::fork();
      if (strip == 0) {
        if (stripHasIt) {
          ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        } else {
          ::unsetenv("XDG_RUNTIME_DIR");
        }
        const platform::FolderLock lock(".", platform::FolderLock::kShared);
        if (::write(ready[1], lock.Held() ? "y" : "n", 1) != 1) ::_exit(98);
        ::pause();
        ::_exit(0);
      }
      char held = 0;
      ASSERT_EQ(::read(ready[0], &held, 1), 1);
      EXPECT_EQ(held, 'y') << "the strip took no lock";
      {
        Environment env;
        env.Set("XDG_RUNTIME_DIR", stripHasIt ? nullptr : run.c_str());
        const Outcome o = RunCommand({"--import", "collection.txt"});
        EXPECT_EQ(o.code, 1) << o.err;
        EXPECT_NE(o.err.find("a strip is running in " + fs::current_path().string() + " "), std::string::npos)
            << o.err;
      }
      EXPECT_EQ(ReadFile("file.base"), SomeBase());
      ::kill(strip, SIGKILL);
      ::waitpid(strip, nullptr, 0);
      ::close(ready[0]);
      ::close(ready[1]);
    }
    EXPECT_EQ(RunCommand({"--import", "collection.txt"}).code, 0);
    WriteFile("file.base", SomeBase());
    EXPECT_TRUE(fs::is_empty("run"));
  }
  fs::remove_all(planted);
  if (moved) ::rename(aside.c_str(), planted.c_str());
}

// Another user can neither hold the strip back nor refuse an import: not with the folder itself
// locked (flock -x on it), nor with a lock of the program's own on the same folder.
TEST(ExportImport, AnotherUsersLocksStandInNoWay) {
  REQUIRE_ROOT();
  WorkFolder dir;
  WriteFile("file.base", SomeBase());
  WriteFile("collection.txt", kText);
  fs::permissions(".", fs::perms(0755));
  testfiles::TestAccounts accounts;
  ASSERT_TRUE(accounts.Make({false}) && accounts.GiveHome(0, (dir.path() / "home").string()));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    if (!testfiles::BecomeUser(accounts.user(0))) ::_exit(99);
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY);
    const platform::FolderLock own(".", platform::FolderLock::kExclusive);
    const bool held = own.Held() && folder >= 0 && ::flock(folder, LOCK_EX | LOCK_NB) == 0;
    if (::write(ready[1], held ? "y" : "n", 1) != 1) ::_exit(98);
    ::pause();
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y') << "the other user's locks were not taken";
  // A strip starting now takes its lock at once (3: it had to wait, 4: it got none).
  EXPECT_EQ(testfiles::InChild([] {
              const platform::FolderLock strip(".", platform::FolderLock::kShared, [] { ::_exit(3); });
              return strip.Held() ? 0 : 4;
            }),
            0);
  const Outcome o = RunCommand({"--import", "collection.txt"});
  EXPECT_EQ(o.code, 0) << o.err;
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

// --toggle reaches the strip's channel in the user's own folder however long the home's path, with
// /proc or without it (a minimal container): an address holds about 108 bytes.
TEST(Toggle, ReachesTheStripWhateverTheLengthOfTheHomesPath) {
  REQUIRE_ROOT();
  WorkFolder dir;
  testfiles::TestAccounts accounts;
  ASSERT_TRUE(accounts.Make({false}));
  const fs::path home = dir.path() / std::string(100, 'h') / "home";
  fs::create_directories(home.parent_path());
  ASSERT_TRUE(accounts.GiveHome(0, home.string()));
  ASSERT_GT((home / ".cache/favscripts/toggle-0123456789abcdef").string().size(),
            sizeof(sockaddr_un{}.sun_path));
  fs::create_directory("program");
  ASSERT_EQ(::chown("program", accounts.user(0).uid, accounts.user(0).gid), 0);
  for (const bool hideProc : {false, true}) {
#if defined(__SANITIZE_ADDRESS__)
    if (hideProc) continue;  // the sanitizer's runtime needs /proc in the children
#endif
    SCOPED_TRACE(hideProc ? "no /proc" : "with /proc");
    EXPECT_EQ(
        testfiles::InChild([&] {
          if (::unshare(CLONE_NEWNS) != 0 ||
              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 90;
          if (hideProc && ::mount("favscripts-noproc", "/proc", "tmpfs", 0, "size=1m") != 0) return 91;
          if (!testfiles::BecomeUser(accounts.user(0)) || ::chdir((dir.path() / "program").c_str()) != 0)
            return 92;
          std::atomic<int> toggles{0};
          const platform::ToggleChannel channel(
              ".", [&](platform::StripRequest r) { toggles += r == platform::StripRequest::Toggle; });
          if (!channel.Open()) return 1;
          const Outcome o = RunCommand({"--toggle"});
          std::fputs(o.err.c_str(), stderr);
          return o.code == 0 && toggles == 1 ? 0 : 2;
        }),
        0)
        << "1: no channel, 2: not reached, 9x: set-up";
  }
}

// A strip that takes no requests (stopped) holds no --toggle for more than about its second,
// also once the queue of requests waiting for it is full.
TEST(Toggle, AStripThatTakesNoRequestsHoldsNoToggle) {
  WorkFolder dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t strip = ::fork();
  if (strip == 0) {
    const platform::ToggleChannel channel(".", [](platform::StripRequest) {});
    if (::write(ready[1], channel.Open() ? "y" : "n", 1) != 1) ::_exit(98);
    for (;;) ::pause();
  }
  char open = 0;
  ASSERT_EQ(::read(ready[0], &open, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(open, 'y');
  ::kill(strip, SIGSTOP);
  int answer = 0;
  for (int request = 1; request <= 7 && open == 'y' && answer == 0; ++request) {
    answer = testfiles::InChild([] {
      ::alarm(5);  // what a --toggle waiting for good would come to
      return platform::SendRequest(".", platform::StripRequest::Toggle) == platform::ToggleResult::NoStrip
                 ? 0
                 : 1;
    });
    EXPECT_EQ(answer, 0) << "request " << request << " (-1: still waiting after 5 s, 1: not refused)";
  }
  ::kill(strip, SIGKILL);
  ::waitpid(strip, nullptr, 0);
}

// The strip of this folder in a child of its own, as `user` (this one's where null): it holds the
// folder's StripLock and, after `channelAfterMs` (never if negative), its channel, counting what
// it is asked for; `Stop` ends it as a kill would and tells the counts.
class StripInChild {
 public:
  explicit StripInChild(int channelAfterMs, const testfiles::TestAccount* user = nullptr) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(counts_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (user != nullptr && !testfiles::BecomeUser(*user)) ::_exit(99);
      platform::StripLock lock(".");
      const char taken = lock.Take() == platform::StripLock::kTaken ? 'y' : 'n';
      if (::write(ready[1], &taken, 1) != 1) ::_exit(98);
      if (channelAfterMs < 0) {
        for (;;) ::pause();
      }
      ::usleep(static_cast<useconds_t>(channelAfterMs) * 1000);
      std::atomic<int> shows{0}, toggles{0};
      const platform::ToggleChannel channel(".", [&](platform::StripRequest r) {
        ++(r == platform::StripRequest::Show ? shows : toggles);
        const char counts[2] = {static_cast<char>('0' + shows), static_cast<char>('0' + toggles)};
        [[maybe_unused]] const ssize_t said = ::write(counts_[1], counts, 2);
      });
      for (;;) ::pause();
    }
    if (pid_ > 0) taken_ = ::read(ready[0], &taken_, 1) == 1 && taken_ == 'y' ? 'y' : 'n';
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(counts_[1]);
  }
  ~StripInChild() { Stop(); }
  bool Taken() const { return taken_ == 'y'; }
  void Pause() { ::kill(pid_, SIGSTOP); }
  void Resume() { ::kill(pid_, SIGCONT); }
  // Not ended (a request's end could end it, as a SIGPIPE would).
  bool Alive() {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  // "<shows><toggles>" after the last request, "" with none.
  std::string Stop() {
    if (pid_ <= 0) return {};
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    const std::string all = ReadToEnd(counts_[0]);
    return all.size() >= 2 ? all.substr(all.size() - 2) : "";
  }

 private:
  pid_t pid_ = -1;
  int counts_[2] = {-1, -1};
  char taken_ = 'n';
};

// A start in the folder of a running strip asks it to show itself (never to toggle) and ends with
// 0 and one line naming the folder; also when that strip is still starting (its channel not yet
// open). A strip killed without a word leaves the lock to the next.
TEST(OneStrip, ASecondStartShowsTheRunningStrip) {
  WorkFolder dir;
  const std::string said = "favscripts: a strip of yours runs in " + fs::current_path().string() +
                           " already, shown instead of another\n";
  for (const int channelAfterMs : {0, 700}) {
    SCOPED_TRACE("channel after " + std::to_string(channelAfterMs) + " ms");
    StripInChild strip(channelAfterMs);
    ASSERT_TRUE(strip.Taken());
    platform::StripLock second(".");
    const Outcome o = Captured([&] { return commandline::ShowRunningStrip(second); });
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, said);
    EXPECT_EQ(strip.Stop(), "10") << "shows, toggles";
  }
  {
    StripInChild killed(-1);
    ASSERT_TRUE(killed.Taken());
    killed.Stop();
    platform::StripLock next(".");
    const Outcome o = Captured([&] { return commandline::ShowRunningStrip(next); });
    EXPECT_EQ(o.code, std::nullopt) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(StripInChild(0).Taken(), false) << "the next strip holds no lock";
  }
}

// A second start whose display is gone or silent says so as a first start would, and asks the
// running strip nothing.
TEST(OneStrip, ASecondStartWithoutADisplayAsksTheStripNothing) {
  WorkFolder dir;
  const std::string dead = DeadDisplay();
  const SilentDisplay silent;
  for (const std::string& display : {dead, silent.name()}) {
    SCOPED_TRACE(display);
    StripInChild strip(0);
    ASSERT_TRUE(strip.Taken());
    const Started s = StartProgram(display.c_str());
    EXPECT_EQ(s.code, 1);
    EXPECT_EQ(s.err, "favscripts: needs an X display, and the one DISPLAY names (\"" + display +
                         "\") does not answer\n");
    EXPECT_EQ(strip.Stop(), "");
  }
}

// A strip that holds the lock but takes no requests (stopped) gets no second strip beside it: the
// start ends with 1 and a line, after about 10 s.
TEST(OneStrip, AStripThatDoesNotAnswerGetsNoOtherBesideIt) {
  WorkFolder dir;
  StripInChild stopped(0);
  ASSERT_TRUE(stopped.Taken());
  ::usleep(200000);  // its channel open
  stopped.Pause();
  platform::StripLock second(".");
  const Outcome o = Captured([&] { return commandline::ShowRunningStrip(second); });
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err,
            "favscripts: a strip of yours runs in " + fs::current_path().string() + " and does not answer\n");
  stopped.Stop();
}

// Another user's strip in a folder both may write to is not this user's: each runs a strip there.
TEST(OneStrip, AnotherUsersStripIsNotSeen) {
  REQUIRE_ROOT();
  WorkFolder dir;
  fs::permissions(".", fs::perms::all);
  testfiles::TestAccounts accounts;
  ASSERT_TRUE(accounts.Make({false}) && accounts.GiveHome(0, (dir.path() / "home").string()));
  StripInChild theirs(0, &accounts.user(0));
  ASSERT_TRUE(theirs.Taken());
  platform::StripLock mine(".");
  const Outcome o = Captured([&] { return commandline::ShowRunningStrip(mine); });
  EXPECT_EQ(o.code, std::nullopt) << o.err;
  EXPECT_EQ(theirs.Stop(), "") << "the other user's strip was asked";
}

// Makes `levels` folders of 200-byte names below `top` (made too) and enters the last: its path
// is longer than the system's limit for one.
bool EnterDeepFolder(const std::string& top, int levels = 25) {
  if (::mkdir(top.c_str(), 0755) != 0 || ::chdir(top.c_str()) != 0) return false;
  const std::string name(200, 'd');
  for (int i = 0; i < levels; ++i) {
    if (::mkdir(name.c_str(), 0755) != 0 || ::chdir(name.c_str()) != 0) return false;
  }
  return true;
}

// One strip per folder goes by the folder itself, never by a path to it: a start through a link
// to the folder, through its new name after it was renamed under its running strip, or through a
// bind mount of it shows that strip instead of running a second one.
TEST(OneStrip, EveryPathToTheFolderMeetsItsStrip) {
  WorkFolder dir;
  fs::create_directory("w");
  struct Path {
    const char* what;
    bool needsRoot;
    std::function<bool()> make;  // in a child of its own (with its own mounts), and enters the path
    std::function<void()> undo;
  };
  const std::vector<Path> paths = {
      {"a link to it", false, [] { return ::symlink("w", "link") == 0 && ::chdir("link") == 0; },
       [] { fs::remove("link"); }},
      {"its new name, renamed while its strip runs", false,
       [] { return ::rename("w", "renamed") == 0 && ::chdir("renamed") == 0; },
       [] { fs::rename("renamed", "w"); }},
      {"a bind mount of it", true,
       [] {
         return ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mkdir("mounted", 0755) == 0 && ::mount("w", "mounted", nullptr, MS_BIND, nullptr) == 0 &&
                ::chdir("mounted") == 0;
       },
       [] { fs::remove("mounted"); }},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.what);
    if (p.needsRoot && ::geteuid() != 0) {
      std::fprintf(stderr, "skipped \"%s\": a mount needs root\n", p.what);
      continue;
    }
    ASSERT_EQ(::chdir("w"), 0);
    StripInChild strip(0);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    ASSERT_TRUE(strip.Taken());
    EXPECT_EQ(testfiles::InChild([&] {
                if (!p.make()) return 90;
                platform::StripLock second(".");
                const Outcome o = Captured([&] { return commandline::ShowRunningStrip(second); });
                std::fputs(o.err.c_str(), stderr);
                return o.code == 0 && o.err.find(" already, shown instead of another\n") != std::string::npos
                           ? 0
                           : 1;
              }),
              0)
        << "1: a second strip would run";
    EXPECT_EQ(strip.Stop(), "10") << "shows, toggles";
    p.undo();
  }
}

// Two folders whose paths are longer than the system's limit are two folders: a strip runs in
// each, and --toggle in one never toggles the other's strip.
TEST(OneStrip, FoldersWithPathsPastTheLimitAreTwo) {
  WorkFolder dir;
  ASSERT_TRUE(EnterDeepFolder("one"));
  StripInChild first(0);
  ASSERT_TRUE(first.Taken());
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  ASSERT_TRUE(EnterDeepFolder("two"));
  ::usleep(200000);  // the first strip's channel open
  {
    platform::StripLock second(".");
    const Outcome o = Captured([&] { return commandline::ShowRunningStrip(second); });
    EXPECT_EQ(o.code, std::nullopt) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(RunCommand({"--toggle"}).code, 1);
  }
  EXPECT_EQ(first.Stop(), "") << "the other folder's strip was asked";
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(std::system("rm -rf one two"), 0);  // by descriptors: no path of theirs fits
}

// A home whose file system is full (no inode, no block left) still keeps one strip per folder
// and the import's lock: a first start in a new folder takes its locks, and a second is refused.
TEST(OneStrip, AFullHomeStillKeepsOneStripPerFolder) {
  REQUIRE_ROOT();
  WorkFolder dir;
  testfiles::TestAccounts accounts;
  ASSERT_TRUE(accounts.Make({false}));
  const testfiles::TestAccount& user = accounts.user(0);
  const std::string home = (dir.path() / "home").string();
  ASSERT_TRUE(accounts.GiveHome(0, home));
  for (const char* folder : {"before", "program"}) {
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder, user.uid, user.gid), 0);
  }
  EXPECT_EQ(
      testfiles::InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("favscripts-fullhome", home.c_str(), "tmpfs", 0, "size=64k,nr_inodes=16,mode=0755") !=
                0 ||
            ::chown(home.c_str(), user.uid, user.gid) != 0)
          return 90;
        // The user ran a strip before, elsewhere: the user's own folder is there.
        if (testfiles::InChild([&] {
              return testfiles::BecomeUser(user) && ::chdir("before") == 0 &&
                             platform::FolderLock(".", platform::FolderLock::kShared).Held()
                         ? 0
                         : 1;
            }) != 0)
          return 91;
        // Then the home filled up: every inode, every block.
        for (int i = 0;; ++i) {
          const Fd file(::open((home + "/fill-" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0600));
          if (!file.valid()) break;
        }
        const Fd big(::open((home + "/fill-0").c_str(), O_WRONLY));
        const std::string block(4096, 'x');
        while (::write(big.get(), block.data(), block.size()) > 0) {
        }
        return testfiles::InChild([&] {
          if (!testfiles::BecomeUser(user) || ::chdir("program") != 0) return 92;
          const std::string probe = home + "/.cache/favscripts/probe";
          if (::open(probe.c_str(), O_WRONLY | O_CREAT, 0600) >= 0 || errno != ENOSPC) return 93;
          platform::StripLock first("."), second(".");
          if (first.Take() != platform::StripLock::kTaken) return 1;
          if (second.Take() != platform::StripLock::kRunning) return 2;
          const platform::FolderLock strip(".", platform::FolderLock::kShared);
          const platform::FolderLock import(".", platform::FolderLock::kExclusive);
          return strip.Held() && import.RefusedBy() == platform::FolderLock::kSharedHolder ? 0 : 3;
        });
      }),
      0)
      << "1: no strip lock, 2: a second strip runs, 3: no folder lock, 9x: set-up (93: the home is not full)";
}

// Nothing a client does ends the strip: a --toggle that gave up on a stopped strip before its
// answer, or a client that sends a request and closes at once, leaves the strip running (no
// SIGPIPE), and the next request is taken.
TEST(Toggle, NothingAClientDoesEndsTheStrip) {
  WorkFolder dir;
  const passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  const std::optional<std::string> key = platform::FolderKey(".");
  ASSERT_TRUE(key);
  const std::string socketPath = std::string(pw->pw_dir) + "/.cache/favscripts/toggle-" + *key;
  struct Client {
    const char* what;
    std::function<bool()> ask;  // while the strip is stopped; true when it did as a client does
  };
  const std::vector<Client> clients = {
      {"--toggle, which gives up after its second",
       [] {
         return platform::SendRequest(".", platform::StripRequest::Toggle) == platform::ToggleResult::NoStrip;
       }},
      {"a client that sends a request and closes",
       [&] {
         const Fd s(::socket(AF_UNIX, SOCK_STREAM, 0));
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
         return ::connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::write(s.get(), "t", 1) == 1;
       }},
  };
  for (const Client& c : clients) {
    SCOPED_TRACE(c.what);
    StripInChild strip(0);
    ASSERT_TRUE(strip.Taken());
    ::usleep(200000);  // its channel open
    strip.Pause();
    EXPECT_TRUE(c.ask());
    strip.Resume();
    ::usleep(300000);  // it answers the request that was waiting, to a client that is gone
    EXPECT_TRUE(strip.Alive()) << "the strip ended";
    EXPECT_EQ(platform::SendRequest(".", platform::StripRequest::Toggle), platform::ToggleResult::Toggled);
  }
}

// --toggle tells a strip that does not answer (stopped, busy) from none: the folder's lock says
// whether one runs.
TEST(Toggle, AStripThatDoesNotAnswerIsNoMissingStrip) {
  WorkFolder dir;
  const std::string folder = fs::current_path().string();
  {
    StripInChild strip(0);
    ASSERT_TRUE(strip.Taken());
    ::usleep(200000);  // its channel open
    strip.Pause();
    const Outcome o = RunCommand({"--toggle"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "favscripts: a strip of yours runs in " + folder + " and does not answer\n");
    strip.Resume();
  }
  const Outcome o = RunCommand({"--toggle"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "favscripts: no strip of yours runs in " + folder + "\n");
}

// A channel that closes leaves the newer channel of its folder, which took its name, in place:
// requests still reach the newer one.
TEST(Toggle, AClosingChannelLeavesTheNewerOne) {
  WorkFolder dir;
  std::atomic<int> older{0}, newer{0};
  auto first = std::make_unique<platform::ToggleChannel>(".", [&](platform::StripRequest) { ++older; });
  const platform::ToggleChannel second(".", [&](platform::StripRequest) { ++newer; });
  ASSERT_TRUE(first->Open() && second.Open());
  first.reset();
  EXPECT_EQ(platform::SendRequest(".", platform::StripRequest::Toggle), platform::ToggleResult::Toggled);
  EXPECT_EQ(older, 0);
  EXPECT_EQ(newer, 1);
}

// --toggle reaches the strip where the user may start no more processes (prlimit --nproc=1): it
// starts none, nor a thread, to reach the channel.
TEST(Toggle, ReachesTheStripWhereNoMoreProcessesMayStart) {
  REQUIRE_ROOT();  // the limit does not hold for root
  WorkFolder dir;
  testfiles::TestAccounts accounts;
  ASSERT_TRUE(accounts.Make({false}) && accounts.GiveHome(0, (dir.path() / "home").string()));
  fs::create_directory("program");
  ASSERT_EQ(::chown("program", accounts.user(0).uid, accounts.user(0).gid), 0);
  ASSERT_EQ(::chdir("program"), 0);
  StripInChild strip(0, &accounts.user(0));
  ASSERT_TRUE(strip.Taken());
  ::usleep(200000);  // its channel open
  EXPECT_EQ(testfiles::InChild([&] {
              const rlimit one{1, 1};
              if (!testfiles::BecomeUser(accounts.user(0)) || ::setrlimit(RLIMIT_NPROC, &one) != 0) return 90;
              const pid_t child = ::fork();  // refused, or the case proves nothing
              if (child == 0) ::_exit(0);
              if (child > 0) return 91;
              const Outcome o = RunCommand({"--toggle"});
              std::fputs(o.err.c_str(), stderr);
              return o.code == 0 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(strip.Stop(), "01") << "shows, toggles";
}

// No input is read whole beyond what any collection's text can be.
TEST(ExportImport, InputLargerThanAnyCollectionIsRefused) {
  WorkFolder dir;
  WriteFile("file.base", SomeBase());
  const Outcome o = RunCommand({"--import", "-"}, kText + std::string((std::size_t{64} << 20) + 1, '#'));
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("larger than any collection's text"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFile("file.base"), SomeBase());
}

// A strip starting during an import waits for it, and says so in one line; a second import is
// refused as what it is.
TEST(ExportImport, AStripStartingDuringAnImportWaitsForIt) {
  WorkFolder dir;
  WriteFile("collection.txt", kText);
  const platform::FolderLock import(".", platform::FolderLock::kExclusive);
  ASSERT_TRUE(import.Held());
  EXPECT_EQ(platform::FolderLock(".", platform::FolderLock::kExclusive).RefusedBy(),
            platform::FolderLock::kExclusiveHolder);
  const Outcome second = RunCommand({"--import", "collection.txt"});
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.err, "favscripts: another import into " + fs::current_path().string() +
                            " is running: nothing imported\n");
  // The shared lock waits: a child trying it is still waiting when the parent looks, and has said
  // what it waits for. Not for good: an import that does not end keeps no strip from starting,
  // which then runs without the lock, refused by the import, and says why.
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(said[1], 2);
    const platform::FolderLock strip(".", platform::FolderLock::kShared,
                                     [] { std::fputs("waiting\n", stderr); });
    std::fprintf(stderr, "%s\n", strip.Why().c_str());
    ::_exit(!strip.Held() && strip.RefusedBy() == platform::FolderLock::kExclusiveHolder ? 0 : 1);
  }
  ::close(said[1]);
  char line[16] = {};
  EXPECT_EQ(::read(said[0], line, 8), 8);
  EXPECT_STREQ(line, "waiting\n");
  ::usleep(200 * 1000);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the strip's lock did not wait";
  pid_t ended = 0;
  for (int tenths = 0; tenths < 100 && ended == 0; ++tenths) {
    ::usleep(100 * 1000);
    ended = ::waitpid(child, &status, WNOHANG);
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_EQ(ended, child) << "the strip still waited after 10 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the lock was held, or not refused by the import";
  char why[512] = {};
  EXPECT_GT(::read(said[0], why, sizeof why - 1), 0);
  EXPECT_EQ(std::string(why), fs::current_path().string() + " has been held by an import for 5 s\n");
  ::close(said[0]);
}

// A base that is there but does not read is neither exported as if it were the collection nor
// replaced by an import.
TEST(ExportImport, AnUnreadableBaseIsNeitherExportedNorReplaced) {
  REQUIRE_ROOT();
  WorkFolder dir;
  WriteFile("file.base", SomeBase());
  WriteFile("collection.txt", kText);
  fs::permissions("file.base", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  const std::string said = "favscripts: " + (dir.path() / "file.base").string() +
                           " could not be read (Permission denied): nothing exported\n";
  EXPECT_EQ(testfiles::AsNobody([&said] {
              const Outcome o = RunCommand({"--export", "-"});
              return o.code == 1 && o.out.empty() && o.err == said;
            }),
            1);
  // --list refuses it alike.
  const std::string notListed = said.substr(0, said.rfind(':')) + ": nothing listed\n";
  EXPECT_EQ(testfiles::AsNobody([&notListed] {
              const Outcome o = RunCommand({"--list"});
              return o.code == 1 && o.out.empty() && o.err == notListed;
            }),
            1);
  // The import, by a user with a home of its own (where it keeps the lock it takes first).
  testfiles::TestAccounts accounts;
  ASSERT_TRUE(accounts.Make({false}) && accounts.GiveHome(0, (dir.path() / "home").string()));
  EXPECT_EQ(testfiles::InChild([&] {
              if (!testfiles::BecomeUser(accounts.user(0))) return 99;
              const Outcome o = RunCommand({"--import", "collection.txt"});
              if (o.code != 1) return 2;
              return o.err.find("could not be read (Permission denied), so it is not overwritten") !=
                             std::string::npos
                         ? 1
                         : 3;
            }),
            1);
  EXPECT_EQ(ReadFile("file.base"), SomeBase());
}

// A file.base that is no regular file is no collection, not even an empty one: the export
// refuses it in one line, as it refuses one it cannot read, and the import leaves it alone.
TEST(ExportImport, ABaseThatIsNoRegularFileIsNeitherExportedNorReplaced) {
  struct Case {
    const char* what;
    std::function<bool()> make;
  };
  for (const Case& c : {Case{"a folder", [] { return ::mkdir("file.base", 0755) == 0; }},
                        Case{"a FIFO", [] { return ::mkfifo("file.base", 0644) == 0; }},
                        Case{"a device", [] { return ::symlink("/dev/zero", "file.base") == 0; }}}) {
    SCOPED_TRACE(c.what);
    WorkFolder dir;
    WriteFile("collection.txt", kText);
    ASSERT_TRUE(c.make());
    const std::string base = (dir.path() / "file.base").string();
    const Outcome exported = RunCommand({"--export", "-"});
    EXPECT_EQ(exported.code, 1);
    EXPECT_EQ(exported.out, "");
    EXPECT_EQ(exported.err,
              "favscripts: " + base + " is no regular file but " + c.what + ": nothing exported\n");
    const Outcome listed = RunCommand({"--list"});
    EXPECT_EQ(listed.code, 1);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, "favscripts: " + base + " is no regular file but " + c.what + ": nothing listed\n");
    const Outcome imported = RunCommand({"--import", "collection.txt"});
    EXPECT_EQ(imported.code, 1);
    EXPECT_EQ(imported.err,
              "favscripts: " + base + " could not be replaced (it is no regular file): nothing imported\n");
    EXPECT_TRUE(fs::is_symlink("file.base") || !fs::is_regular_file("file.base"));
  }
}

// Standard output that takes no more (a full device, the file-size limit): one line, exit 1,
// never a kill by SIGXFSZ.
TEST(ExportImport, StandardOutputThatFailsEndsWithOneLine) {
  WorkFolder dir;
  WriteFile("file.base", SomeBase());
  const std::size_t whole = RunCommand({"--export", "-"}).out.size();
  // The texts of --help and --version too: none of them says it printed what it did not.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export", "-"}, {"--help"}, {"--version"}}) {
    SCOPED_TRACE(args[0]);
    const Outcome full = RunCommand(args, {}, "/dev/full");
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.err, "favscripts: could not write standard output (No space left on device)\n");
  }
  // Larger than the one line of standard error, smaller than the text.
  ASSERT_GT(whole, 400u);
  EXPECT_EQ(testfiles::WithFileSizeLimit(300,
                                         [] {
                                           const Outcome o = RunCommand({"--export", "-"});
                                           return o.code == 1 && o.err ==
                                                                     "favscripts: could not write standard "
                                                                     "output (File too large)\n"
                                                      ? 7
                                                      : 1;
                                         }),
            7);
}

// A link in a folder everyone may write (sticky, as /tmp) that another user made is not followed
// for writing, whatever the kernel's own rule is set to: not as the export's target, not as the
// import's file.base.
TEST(ExportImport, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  REQUIRE_ROOT();
  WorkFolder dir;
  const testfiles::KernelSettings kernelRuleOff({{testfiles::kProtectedSymlinks, 0}});
  if (!kernelRuleOff.Took())
    GTEST_SKIP() << "the kernel's rule for links in shared folders cannot be turned off here";
  fs::create_directory("victim");
  WriteFile("victim/notes", "mine");
  WriteFile("victim/file.base", SomeBase());
  fs::create_directory("shared");
  fs::permissions("shared", fs::perms(01777));
  WriteFile("shared/collection.txt", kText);
  for (const char* name : {"c.txt", "file.base"}) {
    const std::string link = std::string("shared/") + name;
    fs::create_symlink(dir.path() / (name == std::string("c.txt") ? "victim/notes" : "victim/file.base"),
                       link);
    ASSERT_EQ(::lchown(link.c_str(), testfiles::kNobody, testfiles::kNoGroup), 0);
  }
  ASSERT_EQ(::chdir("shared"), 0);
  const Outcome exported = RunCommand({"--export", "c.txt"});
  const Outcome imported = RunCommand({"--import", "collection.txt"});
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(exported.code, 1);
  EXPECT_EQ(exported.err, "favscripts: could not write " + (dir.path() / "shared/c.txt").string() +
                              " (a link on its way is another user's, in a shared folder: it is not "
                              "followed for writing)\n");
  EXPECT_EQ(imported.code, 1);
  EXPECT_NE(imported.err.find("file.base could not be replaced (a link on its way is another user's"),
            std::string::npos)
      << imported.err;
  EXPECT_EQ(ReadFile("victim/notes"), "mine");
  EXPECT_EQ(ReadFile("victim/file.base"), SomeBase());
  EXPECT_TRUE(fs::is_symlink("shared/c.txt"));
  EXPECT_TRUE(fs::is_symlink("shared/file.base"));
  // Nor a link to a folder, on the way to the file.
  fs::create_directory_symlink(dir.path() / "victim", "shared/folder");
  ASSERT_EQ(::lchown("shared/folder", testfiles::kNobody, testfiles::kNoGroup), 0);
  EXPECT_EQ(RunCommand({"--export", "shared/folder/notes"}).code, 1);
  EXPECT_EQ(ReadFile("victim/notes"), "mine");
  // The user's own links are followed.
  fs::remove("shared/folder");
  fs::create_directory_symlink(dir.path() / "victim", "shared/folder");
  EXPECT_EQ(RunCommand({"--export", "shared/folder/notes"}).code, 0);
  EXPECT_NE(ReadFile("victim/notes"), "mine");
  EXPECT_EQ(RunCommand({"--export", "shared/folder/new.txt"}).code, 0);
  EXPECT_TRUE(fs::is_regular_file("victim/new.txt"));
}

TEST(ExportImport, AReadOnlyBaseIsNotReplaced) {
  WorkFolder dir;
  WriteFile("file.base", SomeBase());
  WriteFile("collection.txt", kText);
  fs::permissions("file.base", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Outcome o = RunCommand({"--import", "collection.txt"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("file.base could not be replaced"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFile("file.base"), SomeBase());
}

}  // namespace
