#pragma once
// Text a publication (or code it runs) chose, on its way to a terminal:
// its control characters could clear the screen, set the window's title,
// fill the clipboard (OSC 52) or make the terminal answer as if typed. They
// are written as \xNN instead; line breaks and tabs stay. C1 controls
// written in UTF-8 (U+0080..U+009F, which some terminals obey) are escaped
// too.
#include <string>
#include <string_view>

namespace vl {

// `utf8` with its control characters escaped.
std::string PrintableText(std::string_view utf8);

// The same for a stream that arrives in pieces (a C1 control may be split
// between two of them).
class TPrintableStream {
 public:
  std::string Add(std::string_view bytes);
  std::string Finish();  // what is held back at the end

 private:
  bool heldC2_ = false;
};

}  // namespace vl
