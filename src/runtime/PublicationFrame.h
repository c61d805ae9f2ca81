#pragma once
// What the screen needs to know of a publication before the application
// exists: its page size and window style, read from the head of its
// publication text (the settings come before the first page). Scaling is
// chosen from it before Qt starts, so it is read apart from the full load.
#include <cstdint>
#include <string>

namespace vl {

class TPackage;

struct TPublicationFrame {
  int32_t width = 640;   // SCREENWIDTH=
  int32_t height = 480;  // SCREENHEIGHT=
  int32_t windowStyle = 0;
  bool autoSize = false;  // SCREENAUTOSIZE=
  bool asksDisplayMode = false;  // the package's header asks for a display switch
  std::string title;  // TITLE=, ANSI bytes
};

// False when the package or its publication text cannot be read (the start
// reports that later, in its own words).
bool ReadPublicationFrame(const std::string& packagePath, TPublicationFrame& out);
// The same from a package already open (the run's, read once at its start).
bool ReadPublicationFrame(TPackage& package, TPublicationFrame& out);

}  // namespace vl
