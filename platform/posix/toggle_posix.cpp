#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/lock.h"
#include "platform/posix/fd.h"
#include "platform/posix/user_folder.h"
#include "platform/toggle.h"

namespace platform {

namespace {

constexpr char kToggle = 't';
constexpr char kShow = 's';
constexpr char kDone = 'k';

int BindOrConnect(int socket, const char* path, bool bind) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(path);
  if (length >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path, length + 1);
  const auto* to = reinterpret_cast<const sockaddr*>(&address);
  return bind ? ::bind(socket, to, sizeof address) : ::connect(socket, to, sizeof address);
}

// Binds or connects `socket` to `name` in this user's own folder (see user_folder.h), held open
// as `folder`: the name is reached through the held descriptor, never by the folder's path,
// which may lead elsewhere since and may not fit an address (about 108 bytes) whatever the
// home's. The system has no bindat, so the descriptor is named through /proc/self/fd where that
// leads to it; without /proc (a minimal container), a thread of its own, whose working folder is
// unshared from the program's, enters the folder and does it there. No process is started (a
// child would count against the user's process limit and costs start-up time), and the program's
// own working folder never moves. An address that another user planted on the way gains nothing:
// each end checks that the other runs as this user (PeerIsMe).
bool AtName(int folder, int socket, const std::string& name, bool bind) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", folder);
  struct stat viaProc, held;
  if (::stat(self, &viaProc) == 0 && ::fstat(folder, &held) == 0 && viaProc.st_dev == held.st_dev &&
      viaProc.st_ino == held.st_ino)
    return BindOrConnect(socket, (std::string(self) + "/" + name).c_str(), bind) == 0;
  bool done = false;
  try {
    std::thread there([&] {
      done =
          ::unshare(CLONE_FS) == 0 && ::fchdir(folder) == 0 && BindOrConnect(socket, name.c_str(), bind) == 0;
    });
    there.join();
  } catch (const std::system_error&) {
    return false;  // no thread may be made
  }
  return done;
}

std::optional<std::string> SocketName(const std::string& folder) {
  const std::optional<std::string> key = FolderKey(folder.c_str());
  if (!key) return std::nullopt;
  return "toggle-" + *key;
}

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

// One byte, never a SIGPIPE: the other end may have closed (a client that gave up, or a strip
// that ended), and that must end neither program.
bool SendByte(int socket, char byte) {
  ssize_t sent;
  do {
    sent = ::send(socket, &byte, 1, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == 1;
}

}  // namespace

struct ToggleChannel::Impl {
  UserFolder folder;
  std::string name;
  Fd listener;
  struct stat bound {};  // the socket's file, so that only this channel's is ever removed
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
      SendByte(client.get(), kDone);
    }
  }
};

ToggleChannel::ToggleChannel(const std::string& folder, std::function<void(StripRequest)> onRequest)
    : impl_(std::make_unique<Impl>()) {
  const std::optional<std::string> name = SocketName(folder);
  if (!name) return;
  impl_->folder = OpenUserFolder();
  if (!impl_->folder.fd.valid()) return;
  impl_->name = *name;
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return;
  // A socket left by a strip that was killed: the holder of the StripLock takes the name.
  ::unlinkat(impl_->folder.fd.get(), impl_->name.c_str(), 0);
  if (!AtName(impl_->folder.fd.get(), listener.get(), impl_->name, true) ||
      ::listen(listener.get(), 4) != 0 ||
      ::fstatat(impl_->folder.fd.get(), impl_->name.c_str(), &impl_->bound, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  impl_->listener = std::move(listener);
  impl_->thread = std::thread([impl = impl_.get(), serve = std::move(onRequest)] { impl->Serve(serve); });
}

ToggleChannel::~ToggleChannel() {
  if (!Open()) return;
  ::shutdown(impl_->listener.get(), SHUT_RDWR);  // wakes the accept
  impl_->thread.join();
  // Only its own socket: a newer channel of the folder may have taken the name since. (No newer
  // strip can take it between this look and the removal: its StripLock is let go after this.)
  struct stat now;
  if (::fstatat(impl_->folder.fd.get(), impl_->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == impl_->bound.st_dev && now.st_ino == impl_->bound.st_ino)
    ::unlinkat(impl_->folder.fd.get(), impl_->name.c_str(), 0);
}

bool ToggleChannel::Open() const { return impl_->listener.valid(); }

ToggleResult SendRequest(const std::string& folder, StripRequest request) {
  const std::optional<std::string> name = SocketName(folder);
  if (!name) return ToggleResult::NoStrip;  // no folder there: no strip either
  const UserFolder channel = OpenUserFolder();
  if (!channel.fd.valid()) return ToggleResult::NoChannel;
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return ToggleResult::NoChannel;
  // Before the connect too: a strip that takes no requests (stopped, its queue full) holds it no longer.
  WaitAtMostASecond(socket.get());
  if (!AtName(channel.fd.get(), socket.get(), *name, false) || !PeerIsMe(socket.get()))
    return ToggleResult::NoStrip;
  char answer = 0;
  if (!SendByte(socket.get(), request == StripRequest::Show ? kShow : kToggle) ||
      ::read(socket.get(), &answer, 1) != 1 || answer != kDone)
    return ToggleResult::NoStrip;
  return ToggleResult::Toggled;
}

}  // namespace platform
