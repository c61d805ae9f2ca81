#pragma once
// What the plug-in loader and the debugger share when they open foreign
// libraries and hand them call-backs. Only src/plugins includes this (it
// needs the public header's folder).
#include <string>

#include "vellion/plugin.h"

namespace vl {

// Looks `name` up in the library as written, then with a leading underscore.
void* LibraryEntry(void* handle, const char* name);

// Sets the current folder for the time a library loads (it may look for
// its own files there) and restores it afterwards.
class CurrentFolderGuard {
 public:
  explicit CurrentFolderGuard(const std::string& folder);
  ~CurrentFolderGuard();
  CurrentFolderGuard(const CurrentFolderGuard&) = delete;
  CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

 private:
  std::string old_;
  bool changed_ = false;
};

// True on the interface thread: call-backs from any other are ignored.
bool OnInterfaceThread();

// The call-backs as C functions, as plug-ins and the debugger get them.
struct PlugInCallbackTable {
  VlRunActionText runActionText;
  VlInterfaceAccess interfaceAccess;
  VlSetVariable setVariable;
  VlGetVariable getVariable;
  VlKeywordList keywordList;  // the debugger's alone
};
const PlugInCallbackTable& PlugInCallbacks();

}  // namespace vl
