#pragma once
// The real network host: Qt's sockets (QSslSocket, plain or encrypted), the
// system's network interfaces and xdg-open. It is the network module
// (vellion-net.so) of the program, and linked in-process into the programs
// that test the internet and mail commands against servers of their own.
#include "services/NetHost.h"

namespace vl {

class QtNetHost : public NetHost {
 public:
  std::unique_ptr<NetConnection> Connect(const AnsiString& host, uint16_t port, bool tls,
                                         NetEvents events) override;
  bool Online() override;
  AnsiString LocalHostName() override;
  bool OpenLink(const AnsiString& address) override;
  // Certificates (PEM) trusted beside the system's: for servers of a test
  // that made its own authority. Empty restores the system's store alone.
  static void TrustExtraCertificates(const std::string& pemPath);
};

}  // namespace vl
