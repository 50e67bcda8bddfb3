#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/posix/fd.h"
#include "platform/posix/user_folder.h"
#include "platform/toggle.h"

namespace platform {

namespace {

constexpr char kToggle = 't';
constexpr char kShow = 's';
constexpr char kDone = 'k';

// Binds or connects `socket` to `name` in this user's own folder (see user_folder.h), held open
// as `folder`, from a child that enters the folder first (fchdir, bind, connect and _exit are
// safe after a fork in a program with threads): the name is reached through the held descriptor,
// never by a path that may lead elsewhere since, and fits an address (about 108 bytes) whatever
// the home's path; the program's own working folder stays where it is. The socket is the
// parent's, so the parent is bound or connected.
bool AtName(int folder, int socket, const std::string& name, bool bind) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const auto* to = reinterpret_cast<const sockaddr*>(&address);
    const bool done = ::fchdir(folder) == 0 && (bind ? ::bind(socket, to, sizeof address)
                                                     : ::connect(socket, to, sizeof address)) == 0;
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A name in that folder, `kind` and the program folder's full path (FNV-1a).
std::string NameFor(const char* kind, const std::string& folder) {
  char resolved[PATH_MAX];
  const std::string full = ::realpath(folder.c_str(), resolved) != nullptr ? resolved : folder;
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const unsigned char c : full) hash = (hash ^ c) * 0x100000001b3u;
  char name[40];
  std::snprintf(name, sizeof name, "%s-%016llx", kind, static_cast<unsigned long long>(hash));
  return name;
}
std::string SocketName(const std::string& folder) { return NameFor("toggle", folder); }

// The other end runs as this user.
bool PeerIsMe(int socket) {
  struct ucred peer {};
  socklen_t size = sizeof peer;
  return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

void WaitAtMostASecond(int socket) {
  const timeval second{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
}

}  // namespace

struct ToggleChannel::Impl {
  UserFolder folder;
  std::string name;
  Fd listener;
  ino_t inode = 0;
  std::thread thread;

  void Serve(const std::function<void(StripRequest)>& onRequest) {
    for (;;) {
      Fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client.valid()) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      if (!PeerIsMe(client.get())) continue;
      WaitAtMostASecond(client.get());
      char request = 0;
      if (::read(client.get(), &request, 1) != 1 || (request != kToggle && request != kShow)) continue;
      onRequest(request == kShow ? StripRequest::Show : StripRequest::Toggle);
      [[maybe_unused]] const ssize_t said = ::write(client.get(), &kDone, 1);
    }
  }
};

ToggleChannel::ToggleChannel(const std::string& folder, std::function<void(StripRequest)> onRequest)
    : impl_(std::make_unique<Impl>()) {
  impl_->folder = OpenUserFolder();
  if (!impl_->folder.fd.valid()) return;
  impl_->name = SocketName(folder);
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return;
  // A socket left by a strip that was killed: the holder of the StripLock takes the name.
  ::unlinkat(impl_->folder.fd.get(), impl_->name.c_str(), 0);
  if (!AtName(impl_->folder.fd.get(), listener.get(), impl_->name, true) || ::listen(listener.get(), 4) != 0)
    return;
  struct stat st;
  if (::fstatat(impl_->folder.fd.get(), impl_->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    impl_->inode = st.st_ino;
  impl_->listener = std::move(listener);
  impl_->thread = std::thread([impl = impl_.get(), serve = std::move(onRequest)] { impl->Serve(serve); });
}

ToggleChannel::~ToggleChannel() {
  if (!Open()) return;
  ::shutdown(impl_->listener.get(), SHUT_RDWR);  // wakes the accept
  impl_->thread.join();
  // Only its own socket: a newer strip may have taken the name since.
  struct stat st;
  if (::fstatat(impl_->folder.fd.get(), impl_->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_ino == impl_->inode)
    ::unlinkat(impl_->folder.fd.get(), impl_->name.c_str(), 0);
}

bool ToggleChannel::Open() const { return impl_->listener.valid(); }

ToggleResult SendRequest(const std::string& folder, StripRequest request) {
  const UserFolder channel = OpenUserFolder();
  if (!channel.fd.valid()) return ToggleResult::NoChannel;
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return ToggleResult::NoChannel;
  // Before the connect too: a strip that takes no requests (stopped, its queue full) holds it no longer.
  WaitAtMostASecond(socket.get());
  if (!AtName(channel.fd.get(), socket.get(), SocketName(folder), false) || !PeerIsMe(socket.get()))
    return ToggleResult::NoStrip;
  const char said = request == StripRequest::Show ? kShow : kToggle;
  char answer = 0;
  if (::write(socket.get(), &said, 1) != 1 || ::read(socket.get(), &answer, 1) != 1 || answer != kDone)
    return ToggleResult::NoStrip;
  return ToggleResult::Toggled;
}

// flock on an empty file beside the socket, named like it: the kernel lets it go with the
// strip's last descriptor, however the strip ended. The file stays (removing a lock's file lets
// two strips hold two files of one name).
StripLock::StripLock(const std::string& folder) : folder_(folder) {
  const UserFolder locks = OpenUserFolder();
  if (!locks.fd.valid()) {
    why_ = locks.problem;
    return;
  }
  const std::string name = NameFor("strip", folder);
  Fd fd(::openat(locks.fd.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    why_ = locks.path + "/" + name + ": " + std::strerror(errno);
    return;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    why_ = locks.path + "/" + name + " is not this user's own file";
    return;
  }
  handle_ = fd.release();
}

StripLock::~StripLock() { Fd owned(static_cast<int>(handle_)); }

StripLock::Result StripLock::Take() {
  if (held_) return kTaken;
  if (handle_ == kClosed) return kNone;
  int result;
  do {
    result = ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    held_ = true;
    return kTaken;
  }
  if (errno == EWOULDBLOCK) return kRunning;
  why_ = std::string("no locks on the file system of this user's folder: ") + std::strerror(errno);
  return kNone;
}

}  // namespace platform
