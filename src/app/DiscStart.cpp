/*
 * Turns a disc-image path into the path of a publication inside the image, and lets any other path
 * through unchanged with true. The image is mounted as a folder under the run's folder, the
 * programs on it that open as a package are found, and one is chosen. The autorun entry wins;
 * otherwise the first found is taken, and when there are several the user is asked or the choice
 * is reported on standard error. Once the disc is mounted, each failure unmounts it and returns
 * false.
 */
#include "app/DiscStart.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QInputDialog>
#include <QStringList>

#include "platform/PrivateTemp.h"
#include "runtime/Ansi.h"
#include "runtime/MachineFiles.h"
#include "runtime/DiscImage.h"
#include "runtime/Package.h"

namespace vl {
namespace {

// Used as the filter for FindDiscPublications: the probe package is opened and closed straight
// away, and only an open result of kPackageOpen counts.
bool HoldsPackage(const std::string& hostPath) {
  TPackage probe;
  const bool ok = probe.OpenPackage(Utf8ToAnsi(hostPath)) == kPackageOpen;
  probe.ClosePackage(false);
  return ok;
}

// Falls back to the path as given when MachineFiles cannot resolve it (any nonzero result).
std::string RealPath(const std::string& p) {
  std::string real;
  return MachineFiles().RealPath(p, real) == 0 ? real : p;
}

// Asks which publication to play, in a short-lived application of its own
// (the run's is made later, at the scale of the publication chosen). Empty
// when the user cancels.
std::string AskWhich(const std::string& image, const std::vector<std::string>& found) {
  // QApplication keeps references to argc and argv, so both must outlive `app`; they live on this
  // function's stack for the dialog's whole run.
  int argc = 1;
  char name[] = "vellion";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QStringList items;
  for (const auto& f : found) items << QString::fromStdString(f);
  bool ok = false;
  const QString pick = QInputDialog::getItem(
      nullptr, QStringLiteral("Vellion Player"),
      QStringLiteral("The disc %1 holds several publications. Which one is to play?")
          .arg(QString::fromStdString(image.substr(image.rfind('/') + 1))),
      items, 0, false, &ok);
  // Cancelling gives an empty string. The title shows only the image's file name, the text after
  // its last "/" (the whole path when there is none).
  return ok ? pick.toStdString() : std::string();
}

}  // namespace

// `several` is set only when no autorun names a publication and more than one was found. With none
// found the result is empty, which the caller treats as a disc without a publication.
std::string ChooseDiscPublication(const std::string& autorun, const std::vector<std::string>& found, bool& several) {
  several = autorun.empty() && found.size() > 1;
  if (!autorun.empty()) return autorun;
  return found.empty() ? std::string() : found.front();
}

bool PrepareDiscImage(std::string& packagePath, bool ask) {
  if (!IsDiscImagePath(packagePath)) return true;
  std::string why;
  auto image = TDiscImage::Open(packagePath, why);
  if (!image) {
    std::fprintf(stderr, "vellion: %s: this disc image cannot be played: %s\n", packagePath.c_str(), why.c_str());
    return false;
  }
  const std::string& run = RunFolder();
  if (run.empty()) {
    std::fprintf(stderr, "vellion: %s: no folder of this run to show the disc in\n", packagePath.c_str());
    return false;
  }
  // The disc is shown at "<resolved run folder>/disc"; it stays mounted while the player runs from
  // it.
  SetMountedDisc(std::make_unique<TDiscFolder>(image, RealPath(run) + "/disc", false));
  const TDiscPublications pubs = FindDiscPublications(*MountedDisc(), HoldsPackage);
  bool several = false;
  std::string pick = ChooseDiscPublication(pubs.autorun, pubs.found, several);
  if (pick.empty()) {
    std::fprintf(stderr, "vellion: %s: the disc holds no publication (no program with a package)\n",
                 packagePath.c_str());
    SetMountedDisc(nullptr);
    return false;
  }
  if (several) {
    if (ask) {
      pick = AskWhich(packagePath, pubs.found);
      if (pick.empty()) {
        SetMountedDisc(nullptr);
        return false;
      }
    } else {
      std::string others;
      // Lists every publication found except the first, which is the one played, because `several`
      // implies there was no autorun entry.
      for (size_t i = 1; i < pubs.found.size(); ++i) others += (i > 1 ? ", " : "") + pubs.found[i];
      std::fprintf(stderr,
                   "vellion: %s: the disc holds several publications and no autorun names one: playing %s (the "
                   "fewest folders deep, then by name); not %s\n",
                   packagePath.c_str(), pick.c_str(), others.c_str());
    }
  }
  // The folder part of the pick is passed to Reveal: "games/x.exe" gives Root()+"/games", while a
  // pick with no "/" gives Root()+"/".
  packagePath = MountedDisc()->Root() + "/" + pick;
  MountedDisc()->Reveal(MountedDisc()->Root() + "/" + pick.substr(0, pick.rfind('/') == std::string::npos ? 0 : pick.rfind('/')));
  return true;
}

}  // namespace vl
