// The reports of a publication check (app/PublicationCheck.h): the names of
// its kinds and verdicts, the places, the text for a person and the JSON
// document. The checker itself is PublicationCheck.cpp.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/PublicationCheck.h"
#include "runtime/Global.h"

namespace vl {

// The JSON and text reports print these names. A value outside the enum gives "", and the same
// holds for the verdict and status names below.
const char* CheckKindName(TCheckKind kind) {
  switch (kind) {
    case TCheckKind::UnknownCommand: return "unknown-command";
    case TCheckKind::NotBuilt: return "not-built";
    case TCheckKind::Limited: return "limited";
    case TCheckKind::MissingFile: return "missing-file";
    case TCheckKind::UnusedEntry: return "unused-entry";
    case TCheckKind::MissingPage: return "missing-page";
    case TCheckKind::MissingObject: return "missing-object";
    case TCheckKind::NotCheckable: return "not-checkable";
    case TCheckKind::BadAction: return "bad-action";
    case TCheckKind::PlugIn: return "plugin";
  }
  return "";
}

const char* CheckVerdictName(TCheckVerdict verdict) {
  switch (verdict) {
    case TCheckVerdict::Full: return "full";
    case TCheckVerdict::Limited: return "limited";
    case TCheckVerdict::Fails: return "fails";
  }
  return "";
}

const char* CommandStatusName(TCommandStatus status) {
  switch (status) {
    case TCommandStatus::Built: return "built";
    case TCommandStatus::NotBuilt: return "not-built";
    case TCommandStatus::Limited: return "limited";
  }
  return "";
}

AnsiString TCheckPlace::Text() const {
  std::vector<AnsiString> parts;
  if (page == 0) parts.push_back("master page");
  if (page > 0) parts.push_back("page \"" + pageName + "\"");
  if (!object.empty()) parts.push_back("object \"" + object + "\"");
  if (object.empty() && objectLine > 0) parts.push_back("object of line " + std::to_string(objectLine));
  if (!menuItem.empty()) parts.push_back("menu item \"" + menuItem + "\"");
  if (!file.empty()) parts.push_back("file \"" + file + "\"");
  AnsiString a = action;
  if (line > 0) a += (a.empty() ? "line " : " line ") + std::to_string(line);
  if (!a.empty()) parts.push_back(a);
  AnsiString out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out;
}

// The pointers point into findings and stay valid only while the report's vectors are not changed.
std::vector<const TCheckFinding*> TCheckReport::Of(TCheckKind kind) const {
  std::vector<const TCheckFinding*> out;
  for (const auto& f : findings)
    if (f.kind == kind) out.push_back(&f);
  return out;
}

// The first finding of that kind whose name matches by SameTextAnsi, or nullptr.
const TCheckFinding* TCheckReport::Find(TCheckKind kind, std::string_view name) const {
  for (const auto& f : findings)
    if (f.kind == kind && SameTextAnsi(f.name, name)) return &f;
  return nullptr;
}

const TCommandUse* TCheckReport::Command(std::string_view name) const {
  for (const auto& c : commands)
    if (SameTextAnsi(c.name, name)) return &c;
  return nullptr;
}

namespace {

// Texts for people: the player's line breaks inside a message become "; ".
std::string OneLine(std::string_view ansi) {
  // Converts to UTF-8, then replaces each run of CR and LF between two texts with one "; ".
  // Leading and trailing breaks vanish, so "a\r\n\r\nb\n" gives "a; b".
  std::string out;
  bool gap = false;
  for (char c : AnsiToUtf8(ansi)) {
    if (c == '\r' || c == '\n') {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += "; ";
    gap = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string CheckVerdictLine(const TCheckReport& r) {
  if (r.verdict == TCheckVerdict::Full) return "plays fully";
  std::string out = r.verdict == TCheckVerdict::Limited ? "plays with limits: " : "will not start: ";
  // At most 12 reasons are spelled out: 15 reasons give 12 of them, then "; and 3 more".
  constexpr size_t kShown = 12;
  for (size_t i = 0; i < r.reasons.size() && i < kShown; ++i) out += (i ? "; " : "") + OneLine(r.reasons[i]);
  if (r.reasons.size() > kShown) out += "; and " + std::to_string(r.reasons.size() - kShown) + " more";
  return out;
}

std::string CheckReportText(const TCheckReport& r) {
  std::string out = "File: " + AnsiToUtf8(r.file) + "\n";
  // An unreadable report prints only its file and verdict line.
  if (!r.readable) return out + "Verdict: " + CheckVerdictLine(r) + "\n";
  out += "Publication: " + std::to_string(r.pages) + " pages, " + std::to_string(r.objects) + " objects, " +
         std::to_string(r.actions) + " actions of " + std::to_string(r.actionLines) + " lines\n";
  out += "Code page: " + std::to_string(r.codePage.codePage) + " (" + CodePageSourceName(r.codePage.source) +
         (r.codePage.reason.empty() ? "" : ": " + r.codePage.reason) + ")\n";
  // Count includes places that were not kept: 5 kept of 8 end in "; and 3 more".
  auto placesText = [](const std::vector<TCheckPlace>& places, int64_t count) {
    std::string s;
    for (size_t i = 0; i < places.size(); ++i) s += (i ? "; " : "") + OneLine(places[i].Text());
    if (count > static_cast<int64_t>(places.size()))
      s += "; and " + std::to_string(count - static_cast<int64_t>(places.size())) + " more";
    return s;
  };
  out += "\nCommands used (" + std::to_string(r.commands.size()) + "):\n";
  for (const auto& c : r.commands) {
    std::string line = "  " + std::string(CommandStatusName(c.status));
    // The status is padded to column 13. Names are padded to 24 but never cut, so a longer name
    // pushes its count to the right.
    line.resize(13, ' ');
    std::string name = AnsiToUtf8(c.name);
    if (name.size() < 24) name.resize(24, ' ');
    line += name + " " + std::to_string(c.count) + "x  " + placesText(c.places, c.count);
    if (!c.limit.empty()) line += "  [" + OneLine(c.limit) + "]";
    out += line + "\n";
  }
  out += "\nFindings (" + std::to_string(r.findings.size()) + "):\n";
  if (r.findings.empty()) out += "  none\n";
  for (const auto& f : r.findings) {
    std::string kind = CheckKindName(f.kind);
    // 2 spaces plus a kind padded to 16 put the "at" line, indented 18, under the finding's name.
    kind.resize(16, ' ');
    out += "  " + kind + "\"" + OneLine(f.name) + "\": " + OneLine(f.detail);
    // Plug-in and unused-entry findings print no places line.
    if (f.kind != TCheckKind::PlugIn && f.kind != TCheckKind::UnusedEntry)
      out += "\n" + std::string(18, ' ') + "at " + placesText(f.places, f.count);
    out += "\n";
  }
  out += "\nVerdict: " + CheckVerdictLine(r) + "\n";
  return out;
}

void WriteCheckReportJson(const TCheckReport& r, const std::function<void(std::string_view)>& write) {
  auto str = [](std::string_view ansi) { return QString::fromStdString(AnsiToUtf8(ansi)); };
  auto placeJson = [&](const TCheckPlace& p) {
    QJsonObject o;
    // Page -1 leaves out both page keys; the master page gets a fixed label instead of its name.
    if (p.page >= 0) {
      o["pageIndex"] = p.page;
      o["page"] = p.page == 0 ? QStringLiteral("(master page)") : str(p.pageName);
    }
    // Object and objectLine are written together, so an unnamed object appears as "" with its
    // line.
    if (!p.object.empty() || p.objectLine > 0) {
      o["object"] = str(p.object);
      o["objectLine"] = p.objectLine;
    }
    if (!p.menuItem.empty()) o["menuItem"] = str(p.menuItem);
    if (!p.file.empty()) o["file"] = str(p.file);
    if (!p.action.empty()) o["action"] = str(p.action);
    if (p.line > 0) o["line"] = p.line;
    return o;
  };
  // One value as compact JSON text.
  auto text = [](const QJsonValue& v) {
    // QJsonDocument serializes only arrays and objects, so the value is wrapped in a one-element
    // array and the first and last bytes are cut: the string a becomes ["a"], then "a".
    QJsonArray holder{v};
    QByteArray a = QJsonDocument(holder).toJson(QJsonDocument::Compact);
    return std::string(a.constData() + 1, static_cast<size_t>(a.size()) - 2);  // without the [ ]
  };
  write("{\n");
  write("\"file\": " + text(str(r.file)) + ",\n");
  write("\"verdict\": " + text(QString::fromLatin1(CheckVerdictName(r.verdict))) + ",\n");
  write("\"summary\": " + text(QString::fromStdString(CheckVerdictLine(r))) + ",\n");
  QJsonArray reasons;
  for (const auto& s : r.reasons) reasons.append(QString::fromStdString(OneLine(s)));
  write("\"reasons\": " + text(reasons) + ",\n");
  // The error key appears only for an unreadable report and the codePage key only for a readable
  // one.
  if (!r.readable) write("\"error\": " + text(QString::fromStdString(OneLine(r.readError))) + ",\n");
  QJsonObject counts;
  counts["pages"] = r.pages;
  counts["objects"] = static_cast<qint64>(r.objects);
  counts["actions"] = static_cast<qint64>(r.actions);
  counts["actionLines"] = static_cast<qint64>(r.actionLines);
  write("\"counts\": " + text(counts) + ",\n");
  if (r.readable) {
    QJsonObject cp;
    cp["number"] = r.codePage.codePage;
    cp["source"] = QString::fromLatin1(CodePageSourceName(r.codePage.source));
    cp["reason"] = QString::fromStdString(r.codePage.reason);
    write("\"codePage\": " + text(cp) + ",\n");
  }
  // Commands and findings one a line, each written as it is made, so a
  // report of many findings is never held twice.
  write("\"commands\": [");
  // A comma goes before every element but the first, so there is no trailing comma, and an empty
  // list becomes "[\n]".
  for (size_t i = 0; i < r.commands.size(); ++i) {
    const TCommandUse& c = r.commands[i];
    QJsonObject o;
    o["name"] = str(c.name);
    o["id"] = c.id;
    o["status"] = QString::fromLatin1(CommandStatusName(c.status));
    if (!c.limit.empty()) o["limit"] = str(c.limit);
    o["count"] = static_cast<qint64>(c.count);
    QJsonArray places;
    for (const auto& p : c.places) places.append(placeJson(p));
    o["places"] = places;
    write((i ? ",\n  " : "\n  ") + text(o));
  }
  write("\n],\n\"findings\": [");
  for (size_t i = 0; i < r.findings.size(); ++i) {
    const TCheckFinding& f = r.findings[i];
    QJsonObject o;
    o["kind"] = QString::fromLatin1(CheckKindName(f.kind));
    o["name"] = str(f.name);
    o["detail"] = str(f.detail);
    // Where repeats the first place for readers that want one; with no places it is an empty
    // object.
    o["where"] = f.places.empty() ? QJsonObject() : placeJson(f.places[0]);
    o["count"] = static_cast<qint64>(f.count);
    QJsonArray places;
    for (const auto& p : f.places) places.append(placeJson(p));
    o["places"] = places;
    o["limitsPlay"] = f.limitsPlay;
    // Loads is written only for plug-in findings.
    if (f.kind == TCheckKind::PlugIn) o["loads"] = f.loads;
    write((i ? ",\n  " : "\n  ") + text(o));
  }
  write("\n]\n}\n");
}

std::string CheckReportJson(const TCheckReport& r) {
  std::string out;
  // Collects the same pieces into one string, so both forms stay identical.
  WriteCheckReportJson(r, [&](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace vl
