#pragma once
// The network as the internet and mail commands reach it: TCP connections,
// plain or TLS, whose events are delivered on the interface thread (the
// connections are asynchronous; nothing here blocks), the connectivity the
// system reports, and the desktop's opener for links.
//
//   Net()  NetHost  the machine's (runtime/Machine.h): the one installed
//                   (SetNetHost), else the desktop machine's MachineNet(),
//                   else the null machine's, which connects nowhere.
//
// The real host lives in the network module (vellion-net.so: Qt Network,
// services/QtNetHost.h), which the program loads the first time a command
// reaches the network: most publications never do, and mapping Qt Network
// and the libraries it needs costs every start a share of its time. The
// module installs its maker when it is loaded; the program installs the
// loader. Without the module every connection ends at once with the reason.
//
// A command that waits for a connection waits on the one clock
// (TheClock().RunUntil) under a RealTimeHold (runtime/RealTimeHold.h), so the page stays alive and
// headless runs let their virtual time follow real time meanwhile.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/Ansi.h"
#include "runtime/Machine.h"

namespace vl {

// What a connection tells its owner. Each may be empty. After `closed` no
// further event comes.
struct NetEvents {
  std::function<void()> connected;  // TCP up, and encrypted when TLS was asked for
  std::function<void()> readable;   // bytes wait to be read
  std::function<void()> written;    // some written bytes have left
  // The connection ended: `error` is empty when the peer closed it normally,
  // else a readable reason (refused, reset, certificate not trusted ...).
  std::function<void(const AnsiString& error)> closed;
};

class NetConnection {
 public:
  virtual ~NetConnection() = default;
  // Bytes that can be read now, and reading up to `max` of them.
  virtual int64_t Available() = 0;
  virtual int64_t Read(char* buf, int64_t max) = 0;
  // Queues bytes for sending; never blocks.
  virtual void Write(std::string_view bytes) = 0;
  // Bytes queued and not yet handed to the system.
  virtual int64_t PendingWrite() = 0;
  // Turns an open plain connection into a TLS one (STARTTLS); `connected`
  // comes again once the handshake is over.
  virtual void StartTls() = 0;
  virtual bool Encrypted() = 0;
  // Closes at once; no event follows.
  virtual void Close() = 0;
  // This side of the connection, once connected.
  virtual AnsiString LocalAddress() = 0;
};

class NetHost {
 public:
  virtual ~NetHost() = default;
  // Starts connecting; events arrive through `events`. `tls`: the whole
  // connection is TLS (https, mail on port 465), checked against the
  // system's certificate store and the host name.
  virtual std::unique_ptr<NetConnection> Connect(const AnsiString& host, uint16_t port, bool tls,
                                                 NetEvents events) = 0;
  // The system reports a network connection beyond loopback.
  virtual bool Online() = 0;
  // This machine's host name (the mail greeting).
  virtual AnsiString LocalHostName() = 0;
  // Opens an address or document with the desktop's program for it; false
  // when that could not be started.
  virtual bool OpenLink(const AnsiString& address) = 0;
};

// The host in force: the one installed, else a headless one that connects
// nowhere and opens no link.
inline NetHost& Net() { return TheMachine().Net(); }
// nullptr restores the headless host
inline void SetNetHost(NetHost* host) { TheMachine().Install(&MachineParts::net, host); }
// The machine's network, which the program installs
// (services/MachineHosts.h): the network module's host, made when it is
// first used (which loads the module), or one that says the module is
// missing.
NetHost& MachineNet();

using RealNetHostMaker = std::function<std::unique_ptr<NetHost>()>;
void SetRealNetHostMaker(RealNetHostMaker maker);
void SetNetModuleLoader(std::function<void()> loader);

// True for "localhost", 127.x.x.x and ::1: reachable without any network.
bool IsLoopbackHost(std::string_view host);

}  // namespace vl
