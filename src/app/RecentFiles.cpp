/*
 * Keeps a list of the publications this player opened in the user's shared recently-used file, an
 * XBEL bookmark list that other programs also write. Read turns the file into a tree of Node
 * elements and text, and Write writes such a tree back, so bookmarks, attributes and namespaces
 * this code does not know are returned unchanged. Ours finds this player's own application record
 * under a bookmark. RecentPublications lists the bookmarks carrying that record whose local file
 * still exists, newest first. AddRecentPublication creates or updates the bookmark for one path,
 * stamps its times, raises its count and writes the whole tree back.
 */
#include "app/RecentFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <memory>

#include "runtime/MachineFiles.h"

namespace vl {
namespace {

// The application name matched by Ours when reading and written when adding; records under any
// other name are ignored.
constexpr char kApp[] = "Vellion Player";
constexpr char kBookmarkNs[] = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr char kMimeNs[] = "http://www.freedesktop.org/standards/shared-mime-info";

// The file as a tree, so what other programs wrote goes back as it came.
struct Node {
  QString ns, name;  // an element (name empty: text)
  QXmlStreamAttributes attrs;
  QXmlStreamNamespaceDeclarations nsDecls;
  QString text;
  std::vector<std::unique_ptr<Node>> kids;
  // Returns the first child with this local name; an empty space matches a child in any namespace.
  Node* Child(const QString& n, const QString& space = {}) {
    for (auto& k : kids)
      if (k->name == n && (space.isEmpty() || k->ns == space)) return k.get();
    return nullptr;
  }
};

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// False when the file cannot be read or the XML is malformed. Whitespace-only text is dropped, so
// the indentation comes only from the writer's auto-formatting. The root stays on the stack
// because a stray end tag never pops it.
bool Read(const QString& file, Node& root) {
  std::string bytes;
  if (MachineFiles().ReadWhole(Native(file), bytes) != 0) return false;
  QXmlStreamReader r(QByteArray::fromStdString(bytes));
  std::vector<Node*> stack = {&root};
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      auto n = std::make_unique<Node>();
      n->ns = r.namespaceUri().toString();
      n->name = r.name().toString();
      n->attrs = r.attributes();
      n->nsDecls = r.namespaceDeclarations();
      Node* raw = n.get();
      stack.back()->kids.push_back(std::move(n));
      stack.push_back(raw);
    } else if (r.isEndElement()) {
      if (stack.size() > 1) stack.pop_back();
    } else if (r.isCharacters() && !r.isWhitespace()) {
      auto n = std::make_unique<Node>();
      n->text = r.text().toString();
      stack.back()->kids.push_back(std::move(n));
    }
  }
  return !r.hasError();
}

void Write(QXmlStreamWriter& w, const Node& n) {
  if (n.name.isEmpty()) {
    w.writeCharacters(n.text);
    return;
  }
  // Declarations written before writeStartElement go on that next element, so each prefix stays
  // bound where it was found.
  for (const auto& d : n.nsDecls) w.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
  if (n.ns.isEmpty()) w.writeStartElement(n.name);
  else w.writeStartElement(n.ns, n.name);
  // An attribute without a namespace is written under its qualified name as read; one with a
  // namespace lets the writer pick the prefix.
  for (const auto& a : n.attrs) {
    if (a.namespaceUri().isEmpty()) w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
    else w.writeAttribute(a.namespaceUri().toString(), a.name().toString(), a.value().toString());
  }
  for (const auto& k : n.kids) Write(w, *k);
  w.writeEndElement();
}

// Follows info, then metadata, then the bookmark-namespace applications element; a bookmark
// missing any of these has no record of ours.
Node* Ours(Node& bookmark) {
  Node* info = bookmark.Child("info");
  Node* meta = info ? info->Child("metadata") : nullptr;
  Node* apps = meta ? meta->Child("applications", kBookmarkNs) : nullptr;
  if (!apps) return nullptr;
  for (auto& a : apps->kids)
    if (a->name == "application" && a->attrs.value("name") == QLatin1String(kApp)) return a.get();
  return nullptr;
}

QString Now() {
  // Nanoseconds are divided by 1,000,000 to get milliseconds, so the stamp keeps three fractional
  // digits in UTC ISO form.
  return QDateTime::fromMSecsSinceEpoch(MachineEnv().WallTimeNs() / 1000000, Qt::UTC).toString(Qt::ISODateWithMs);
}

}  // namespace

std::string RecentFilesPath() {
  QString base = QFile::decodeName(QByteArray::fromStdString(MachineEnv().Get("XDG_DATA_HOME").value_or("")));
  // An empty or relative XDG_DATA_HOME counts as unset, and the home folder's .local/share is used
  // instead.
  if (!base.startsWith('/'))
    base = QFile::decodeName(QByteArray::fromStdString(MachineEnv().HomeFolder())) + QStringLiteral("/.local/share");
  return (base + QStringLiteral("/recently-used.xbel")).toStdString();
}

std::vector<TRecentEntry> RecentPublications(size_t limit) {
  Node root;
  std::vector<TRecentEntry> out;
  // A missing or unreadable list gives an empty result, not an error.
  if (!Read(QString::fromStdString(RecentFilesPath()), root)) return out;
  Node* xbel = root.Child("xbel");
  if (!xbel) return out;
  for (auto& b : xbel->kids) {
    if (b->name != "bookmark") continue;
    Node* app = Ours(*b);
    if (!app) continue;
    const QUrl url(b->attrs.value("href").toString());
    // Skips non-file URLs and files that no longer exist.
    if (!url.isLocalFile() || !MachineFiles().IsFile(Native(url.toLocalFile()))) continue;
    // The time comes from our application record, that is, when this player last opened it, not
    // from the bookmark's own attributes.
    const QString visited = app->attrs.value("modified").toString();
    out.push_back({url.toLocalFile().toStdString(), visited.toStdString(), app->attrs.value("count").toInt()});
  }
  // ISO stamps of the same form compare as text in time order, so descending text is newest first;
  // the stable sort keeps file order on ties. A limit of 0 returns nothing.
  std::stable_sort(out.begin(), out.end(), [](const TRecentEntry& a, const TRecentEntry& b) { return a.visited > b.visited; });
  if (out.size() > limit) out.resize(limit);
  return out;
}

bool AddRecentPublication(const std::string& path) {
  const QString file = QString::fromStdString(RecentFilesPath());
  Node root;
  FileInfo info;
  // A file that does not exist starts from an empty tree.
  const bool had = MachineFiles().Stat(Native(file), info) == 0;
  // A list that cannot be read is left alone, not replaced by one entry.
  if (had && !Read(file, root)) return false;
  Node* xbel = root.Child("xbel");
  // A new root declares both namespaces so the bookmark and mime elements added below get their
  // prefixes.
  if (!xbel) {
    auto n = std::make_unique<Node>();
    n->name = "xbel";
    n->attrs.append("version", "1.0");
    n->nsDecls.append(QXmlStreamNamespaceDeclaration("bookmark", kBookmarkNs));
    n->nsDecls.append(QXmlStreamNamespaceDeclaration("mime", kMimeNs));
    xbel = n.get();
    root.kids.push_back(std::move(n));
  }
  // The path made absolute from the current folder, as the file's own
  // name would be.
  QString absolute = QString::fromStdString(path);
  std::string cwd;
  // Without a current folder a relative path stays relative. cleanPath drops "." and ".." parts,
  // and the encoded href is compared as exact text with stored ones.
  if (!absolute.startsWith('/') && MachineFiles().CurrentFolder(cwd) == 0)
    absolute = QString::fromStdString(cwd) + '/' + absolute;
  const QString href = QUrl::fromLocalFile(QDir::cleanPath(absolute)).toString(QUrl::FullyEncoded);
  const QString now = Now();
  Node* bookmark = nullptr;
  // With no break, the last bookmark of that href is the one updated.
  for (auto& b : xbel->kids)
    if (b->name == "bookmark" && b->attrs.value("href") == href) bookmark = b.get();
  auto element = [](Node* parent, const QString& ns, const QString& name) {
    auto n = std::make_unique<Node>();
    n->ns = ns;
    n->name = name;
    Node* raw = n.get();
    parent->kids.push_back(std::move(n));
    return raw;
  };
  // Replaces an attribute of the same qualified name at its place, keeping the order of the
  // others, or appends it when absent.
  auto set = [](QXmlStreamAttributes& attrs, const QString& name, const QString& value) {
    QXmlStreamAttributes out;
    bool done = false;
    for (const auto& a : attrs) {
      if (a.qualifiedName() == name) {
        out.append(name, value);
        done = true;
      } else {
        out.append(a);
      }
    }
    if (!done) out.append(name, value);
    attrs = out;
  };
  // A new bookmark gets info and metadata, a mime type guessed from the file name, and an empty
  // applications element for the record added below.
  if (!bookmark) {
    bookmark = element(xbel, {}, "bookmark");
    bookmark->attrs.append("href", href);
    bookmark->attrs.append("added", now);
    Node* meta = element(element(bookmark, {}, "info"), {}, "metadata");
    meta->attrs.append("owner", "http://freedesktop.org");
    Node* mime = element(meta, kMimeNs, "mime-type");
    mime->attrs.append("type", QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name());
    element(meta, kBookmarkNs, "applications");
  }
  set(bookmark->attrs, "modified", now);
  set(bookmark->attrs, "visited", now);
  Node* app = Ours(*bookmark);
  // A bookmark made by another program may lack any of these levels; each is created only if
  // missing.
  if (!app) {
    Node* info = bookmark->Child("info");
    if (!info) info = element(bookmark, {}, "info");
    Node* meta = info->Child("metadata");
    if (!meta) {
      meta = element(info, {}, "metadata");
      meta->attrs.append("owner", "http://freedesktop.org");
    }
    Node* apps = meta->Child("applications", kBookmarkNs);
    if (!apps) apps = element(meta, kBookmarkNs, "applications");
    app = element(apps, kBookmarkNs, "application");
    app->attrs.append("name", kApp);
    app->attrs.append("exec", "'vellion %u'");
  }
  set(app->attrs, "modified", now);
  set(app->attrs, "count", QString::number(app->attrs.value("count").toInt() + 1));

  const std::string native = Native(file);
  // The path always holds a '/' because it ends in "/recently-used.xbel". A failure to make the
  // folder is not checked here; the write below then fails and returns false.
  MachineFiles().MakeFolderTree(native.substr(0, native.find_last_of('/')));
  QByteArray xml;
  QXmlStreamWriter w(&xml);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  for (const auto& k : root.kids) Write(w, *k);
  w.writeEndDocument();
  // Written whole beside the list and renamed over it.
  return !w.hasError() &&
         MachineFiles().WriteWhole(native, std::string_view(xml.constData(), static_cast<size_t>(xml.size()))) == 0;
}

}  // namespace vl
