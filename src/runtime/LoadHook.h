#pragma once
// The program's way to load a part of itself (one of its modules) when that
// part is first needed: the program installs the loader, the first caller
// that finds the part missing runs it, and it runs once at most.
#include <functional>

namespace vl {

class TLoadHook {
 public:
  void Set(std::function<void()> load) { load_ = std::move(load); }
  // Runs the loader when one is installed and has not run yet.
  void RunOnce() {
    if (!load_) return;
    const std::function<void()> load = std::move(load_);
    load_ = nullptr;
    load();
  }

 private:
  std::function<void()> load_;
};

}  // namespace vl
