#include "services/NetHost.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QString>

#include "runtime/Global.h"
#include "runtime/LoadHook.h"

namespace vl {
namespace {

RealNetHostMaker& Maker() {
  static RealNetHostMaker maker;
  return maker;
}

TLoadHook& Loader() {
  static TLoadHook hook;
  return hook;
}

// A connection that cannot be made: it ends as soon as the event loop runs
// again (never inside Connect, as a real one would not), with the reason.
class NoNetConnection final : public NetConnection {
 public:
  NoNetConnection(NetEvents ev, const char* why) : ev_(std::move(ev)), alive_(std::make_shared<bool>(true)) {
    std::weak_ptr<bool> alive = alive_;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // no event loop: nothing could deliver the event
    QMetaObject::invokeMethod(
        app,
        [this, alive, why] {
          if (alive.expired() || !ev_.closed) return;
          auto closed = std::move(ev_.closed);
          ev_ = {};
          closed(why);
        },
        Qt::QueuedConnection);
  }
  int64_t Available() override { return 0; }
  int64_t Read(char*, int64_t) override { return 0; }
  void Write(std::string_view) override {}
  int64_t PendingWrite() override { return 0; }
  void StartTls() override {}
  bool Encrypted() override { return false; }
  void Close() override { ev_ = {}; }
  AnsiString LocalAddress() override { return {}; }

 private:
  NetEvents ev_;
  std::shared_ptr<bool> alive_;
};

// The machine's network when the network module is missing: no
// connection, but links still open in the desktop's program.
class NoNetHost final : public NetHost {
 public:
  std::unique_ptr<NetConnection> Connect(const AnsiString&, uint16_t, bool, NetEvents events) override {
    return std::make_unique<NoNetConnection>(std::move(events), "the player's network part (vellion-net.so) is missing");
  }
  bool Online() override { return false; }
  AnsiString LocalHostName() override {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return AnsiString(name);
  }
  bool OpenLink(const AnsiString& address) override {
    if (address.empty()) return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {AnsiToQString(address)});
  }
};

// Until the program installs the machine's network: no connection, no
// link opened, and a name that says nothing of the machine.
class HeadlessNetHost final : public NetHost {
 public:
  std::unique_ptr<NetConnection> Connect(const AnsiString&, uint16_t, bool, NetEvents events) override {
    return std::make_unique<NoNetConnection>(std::move(events), "this run reaches no network");
  }
  bool Online() override { return false; }
  AnsiString LocalHostName() override { return "localhost"; }
  bool OpenLink(const AnsiString&) override { return false; }
};

}  // namespace

void SetRealNetHostMaker(RealNetHostMaker maker) { Maker() = std::move(maker); }
void SetNetModuleLoader(std::function<void()> loader) { Loader().Set(std::move(loader)); }

NetHost& Machine::Net() { return NullPartOr<NetHost, HeadlessNetHost>(Find(&MachineParts::net)); }

namespace {

// The real host, made when the network is first reached: that loads the
// network module, which a run that never connects does not map.
NetHost& RealNet() {
  static const std::unique_ptr<NetHost> real = []() -> std::unique_ptr<NetHost> {
    if (!Maker()) Loader().RunOnce();
    if (Maker()) return Maker()();
    return std::make_unique<NoNetHost>();
  }();
  return *real;
}

class MachineNetHost final : public NetHost {
 public:
  std::unique_ptr<NetConnection> Connect(const AnsiString& host, uint16_t port, bool tls, NetEvents events) override {
    return RealNet().Connect(host, port, tls, std::move(events));
  }
  bool Online() override { return RealNet().Online(); }
  AnsiString LocalHostName() override { return RealNet().LocalHostName(); }
  bool OpenLink(const AnsiString& address) override { return RealNet().OpenLink(address); }
};

}  // namespace

NetHost& MachineNet() {
  static MachineNetHost machine;
  return machine;
}


bool IsLoopbackHost(std::string_view host) {
  if (SameTextInvariant(host, "localhost")) return true;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string text(host);
  if (text.empty() || text.find('\0') != std::string::npos) return false;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // An IPv4 address written as IPv6 (::ffff:127.0.0.1).
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  // Dotted IPv4 in full or short form (127.1), as address parsers take it.
  const bool digitsAndDots = text.find_first_not_of("0123456789.") == std::string::npos;
  in_addr v4{};
  if (!digitsAndDots || ::inet_aton(text.c_str(), &v4) == 0) return false;
  return (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace vl
