// vlpack list, extract and check take disc images: the publication on the
// disc (as the player chooses it) is what they read, straight from the
// image; its files are shown in a folder of this run that goes at the end.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "VlPack.h"
#include "runtime/Ansi.h"
#include "runtime/DiscImage.h"
#include "runtime/Package.h"

namespace vlpack {
namespace {

bool HoldsPackage(const std::string& hostPath) {
  vl::TPackage probe;
  const bool ok = probe.OpenPackage(vl::Utf8ToAnsi(hostPath)) == vl::kPackageOpen;
  probe.ClosePackage(false);
  return ok;
}

}  // namespace

int OpenDiscArgument(std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-C" || a == "-o" || a == "--host") {
      ++i;
      continue;
    }
    if (a.empty() || a[0] == '-' || !vl::IsDiscImagePath(a)) continue;
    std::string why;
    auto image = vl::TDiscImage::Open(a, why);
    if (!image) return Fail(a + ": this disc image cannot be read: " + why);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vlpack-disc-XXXXXX";
    if (!::mkdtemp(folder.data())) return Fail(a + ": no temporary folder to show the disc in");
    vl::SetMountedDisc(std::make_unique<vl::TDiscFolder>(image, folder + "/disc", true));
    const vl::TDiscPublications pubs = vl::FindDiscPublications(*vl::MountedDisc(), HoldsPackage);
    std::string pick = pubs.autorun.empty() ? (pubs.found.empty() ? "" : pubs.found.front()) : pubs.autorun;
    if (pick.empty()) {
      CloseDisc();
      return Fail(a + ": the disc holds no publication (no program with a package)");
    }
    if (pubs.autorun.empty() && pubs.found.size() > 1)
      std::fprintf(stderr, "vlpack: %s: the disc holds several publications; reading %s (the fewest folders deep, "
                           "then by name)\n", a.c_str(), pick.c_str());
    args[i] = vl::MountedDisc()->Root() + "/" + pick;
    return 0;
  }
  return 0;
}

void CloseDisc() {
  if (!vl::MountedDisc()) return;
  const std::string root = vl::MountedDisc()->Root();
  vl::SetMountedDisc(nullptr);
  ::rmdir(root.substr(0, root.rfind('/')).c_str());
}

}  // namespace vlpack
