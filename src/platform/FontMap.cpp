#include "platform/FontMap.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#ifdef VL_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "runtime/Global.h"

namespace vl {
namespace {

const QHash<QString, QString>& Table() {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> t;
    for (const auto& s : WindowsFontSubstitutes()) t.insert(QString::fromLatin1(s.windowsName), QString::fromLatin1(s.face));
    return t;
  }();
  return table;
}

// The families the font system lists, in lower case, read once (the warm-up
// has built the list). A listed name needs no question to the font system,
// which runs its whole substitution for each one; other names may still be
// known to it under an alias.
std::unique_ptr<QSet<QString>>& Listed() {
  static std::unique_ptr<QSet<QString>> listed;
  return listed;
}

bool Installed(const QString& family) {
  auto& listed = Listed();
  if (!listed) {
    listed = std::make_unique<QSet<QString>>();
    for (const QString& f : QFontDatabase::families()) listed->insert(f.toLower());
  }
  return listed->contains(family.toLower()) || QFontDatabase::hasFamily(family);
}

QString MapUncached(const QString& windowsName) {
  QString name = windowsName.trimmed();
  if (name.isEmpty()) name = QStringLiteral("MS Sans Serif");
  if (Installed(name)) return name;
  auto it = Table().constFind(name.toLower());
  if (it == Table().constEnd()) return name;  // the font system's own substitution
  if (Installed(*it)) return *it;
  return QStringLiteral("Liberation Sans");
}

// Asking the font system whether a family exists goes through fontconfig's
// substitution each time; objects ask for their font at every creation and
// paint, so answers are kept until the set of fonts changes.
QHash<QString, QString>& Mapped() {
  static QHash<QString, QString> mapped;
  return mapped;
}

// The warm-up worker. Only the main thread starts and finishes it.
std::future<void>& WarmUp() {
  static std::future<void> warmUp;
  return warmUp;
}

}  // namespace

const std::vector<TFontSubstitute>& WindowsFontSubstitutes() {
  static const std::vector<TFontSubstitute> table = [] {
    std::vector<TFontSubstitute> t;
    for (const char* n : {"arial", "helvetica", "arial narrow", "ms sans serif", "microsoft sans serif", "ms shell dlg",
                          "ms shell dlg 2", "system", "tahoma", "segoe ui", "trebuchet ms"})
      t.push_back({n, "Liberation Sans"});
    for (const char* n : {"times new roman", "times", "ms serif", "georgia", "book antiqua"})
      t.push_back({n, "Liberation Serif"});
    for (const char* n : {"courier new", "courier", "lucida console", "fixedsys", "terminal", "consolas"})
      t.push_back({n, "Liberation Mono"});
    for (const char* n : {"verdana", "symbol", "wingdings", "webdings"}) t.push_back({n, "DejaVu Sans"});
    // The faces of East Asian systems: one face holds the characters of all
    // four (Japanese, simplified and traditional Chinese, Korean).
    for (const char* n : {"ms gothic", "ms pgothic", "ms ui gothic", "ms mincho", "ms pmincho", "meiryo", "simsun",
                          "nsimsun", "simhei", "microsoft yahei", "mingliu", "pmingliu", "microsoft jhenghei",
                          "gulim", "gulimche", "batang", "batangche", "dotum", "dotumche", "gungsuh",
                          "malgun gothic", "arial unicode ms"})
      t.push_back({n, "WenQuanYi Micro Hei"});
    // Hebrew and Arabic systems' faces: DejaVu Sans has both scripts.
    for (const char* n : {"david", "miriam", "narkisim", "frankruehl", "levenim mt", "aharoni", "simplified arabic",
                          "traditional arabic", "arabic transparent", "andalus"})
      t.push_back({n, "DejaVu Sans"});
    // Thai systems' faces.
    for (const char* n : {"angsana new", "angsanaupc", "cordia new", "cordiaupc", "browallia new", "browalliaupc",
                          "dilleniaupc", "eucrosiaupc"})
      t.push_back({n, "Loma"});
    return t;
  }();
  return table;
}

void StartFontWarmUp() {
#ifdef VL_HAVE_FONTCONFIG
  // The worker only loads the configuration, which the font system keeps
  // process-wide and sets up safely from any thread; it touches no Qt
  // object. Two first loads at once would both be paid (one is thrown
  // away), so our first use of fonts waits for this one instead of racing it.
  static bool started = false;
  if (started) return;
  started = true;
  try {
    WarmUp() = std::async(std::launch::async, [] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread to spare: the configuration loads at the first use instead.
  }
#endif
}

void ContinueFontWarmUp() {
  // Qt's own list of families is built from the configuration once, under
  // the font database's lock; every font database call is safe from any
  // thread once the application object exists. Building it here lets the
  // main thread read the package and make the page meanwhile; our first
  // font use then finds it ready (or waits on the lock for the rest).
  static bool continued = false;
  if (continued || !QCoreApplication::instance()) return;
  continued = true;
  auto& warmUp = WarmUp();
  try {
    auto previous = std::make_shared<std::future<void>>(std::move(warmUp));
    warmUp = std::async(std::launch::async, [previous] {
      if (previous->valid()) previous->get();
      (void)QFontDatabase::families();
    });
  } catch (const std::system_error&) {
    // No thread to spare: the list is built at the first use instead.
  }
}

void FinishFontWarmUp() {
  auto& warmUp = WarmUp();
  if (warmUp.valid()) warmUp.get();
}

void ForgetFontMappings() {
  Mapped().clear();
  Listed().reset();
}

QString MapFontFamily(const QString& windowsName) {
  auto& mapped = Mapped();
  auto it = mapped.constFind(windowsName);
  if (it != mapped.constEnd()) return *it;
  FinishFontWarmUp();
  if (mapped.size() > 4096) mapped.clear();
  const QString family = MapUncached(windowsName);
  mapped.insert(windowsName, family);
  return family;
}

QFont MakeFont(const AnsiString& name, int size, int styleBits) {
  QFont f(MapFontFamily(AnsiToQString(name)));
  if (size < 0) {
    f.setPixelSize(std::clamp(-size, 1, 500));
  } else {
    f.setPointSize(size == 0 ? 8 : std::min(size, 500));
  }
  f.setBold(styleBits & 1);
  f.setItalic(styleBits & 2);
  f.setUnderline(styleBits & 4);
  f.setStrikeOut(styleBits & 8);
  return f;
}

QFont DialogFont() {
  const auto& g = Globals();
  return MakeFont(g.dialogFontName, g.dialogFontSize, g.dialogFontStyle & 15);
}

}  // namespace vl
