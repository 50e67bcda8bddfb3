// Users and a group made for one test program and removed after it (tests run as root in CI):
// for cases that need a second user of a shared folder. Names are unique to the process.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testfiles {

struct TestAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // primary group
};

class TestAccounts {
 public:
  // A group, and users each either a member of it or not; false when they could not be made.
  bool Make(const std::vector<bool>& members) {
    const std::string tag = std::to_string(::getpid());
    group_ = "favg" + tag;
    if (!Run("groupadd " + group_)) return false;
    madeGroup_ = true;
    groupId_ = ::getgrnam(group_.c_str())->gr_gid;
    for (size_t i = 0; i < members.size(); ++i) {
      const std::string name = "fav" + std::string(1, static_cast<char>('a' + i)) + tag;
      if (!Run("useradd -M -N -s /usr/sbin/nologin " + std::string(members[i] ? "-G " + group_ + " " : "") +
               name))
        return false;
      const passwd* pw = ::getpwnam(name.c_str());
      if (pw == nullptr) return false;
      users_.push_back({name, pw->pw_uid, pw->pw_gid});
    }
    return true;
  }
  ~TestAccounts() {
    for (const TestAccount& u : users_) Run("userdel " + u.name);
    if (madeGroup_) Run("groupdel " + group_);
  }
  // The user's home (in the user database) becomes `home`, made here as the user's own, 0755: the
  // program keeps its per-user folder in the home it finds there.
  bool GiveHome(size_t i, const std::string& home) {
    const TestAccount& u = users_.at(i);
    return ::mkdir(home.c_str(), 0755) == 0 && ::chown(home.c_str(), u.uid, u.gid) == 0 &&
           Run("usermod -d '" + home + "' " + u.name);
  }
  const TestAccount& user(size_t i) const { return users_.at(i); }
  gid_t group() const { return groupId_; }

 private:
  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  std::string group_;
  gid_t groupId_ = 0;
  bool madeGroup_ = false;
  std::vector<TestAccount> users_;
};

// In a child about to run the program's part: becomes the user, with the groups it belongs to.
inline bool BecomeUser(const TestAccount& u) {
  return ::initgroups(u.name.c_str(), u.gid) == 0 && ::setgid(u.gid) == 0 && ::setuid(u.uid) == 0;
}

}  // namespace testfiles
