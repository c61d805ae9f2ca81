/*
 * Converts paths between the player's ANSI text and the file system's bytes through Qt's file-name
 * codec, and sends publication file reads through a replaceable mapper held in a function-local
 * static.
 */
#include "runtime/NativePath.h"

#include <QFile>
#include <QString>

namespace vl {

std::string NativePath(std::string_view ansiPath) {
  return QFile::encodeName(AnsiToQString(ansiPath)).toStdString();
}

AnsiString FromNativePath(std::string_view nativePath) {
  return QStringToAnsi(QFile::decodeName(QByteArray(nativePath.data(), static_cast<qsizetype>(nativePath.size()))));
}

namespace {
ReadPathMapper& Mapper() {
  static ReadPathMapper mapper;
  return mapper;
}
}  // namespace

std::string PublicationReadPath(std::string_view ansiName) {
  if (ansiName.empty()) return {};
  // An empty name yields an empty path before any mapping; an empty mapper falls back to
  // NativePath.
  return Mapper() ? Mapper()(ansiName) : NativePath(ansiName);
}

void SetPublicationReadPath(ReadPathMapper mapper) { Mapper() = std::move(mapper); }

}  // namespace vl
