#include "runtime/Lifecycle.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vl {

LifecycleRegistry& Lifecycle() {
  static LifecycleRegistry registry;
  return registry;
}

void LifecycleRegistry::Register(LifecycleParticipant participant) {
  Unregister(participant.name);
  serials_.emplace_back(participant.name, nextSerial_++);
  const auto at = Place(participant);
  const size_t i = static_cast<size_t>(std::upper_bound(places_.begin(), places_.end(), at) - places_.begin());
  list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(i), std::move(participant));
  places_.insert(places_.begin() + static_cast<std::ptrdiff_t>(i), at);
  ++version_;
}

void LifecycleRegistry::Unregister(std::string_view name) {
  auto it = std::find_if(list_.begin(), list_.end(), [name](const LifecycleParticipant& p) { return name == p.name; });
  if (it == list_.end()) return;
  places_.erase(places_.begin() + (it - list_.begin()));
  list_.erase(it);
  serials_.erase(std::find_if(serials_.begin(), serials_.end(), [name](const auto& s) { return s.first == name; }));
  ++version_;
}

void LifecycleRegistry::SetOrder(std::vector<std::string> names) {
  order_ = std::move(names);
  std::vector<std::pair<TPlace, LifecycleParticipant>> placed;
  for (LifecycleParticipant& p : list_) placed.emplace_back(Place(p), std::move(p));
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  list_.clear();
  places_.clear();
  for (auto& [at, p] : placed) {
    places_.push_back(at);
    list_.push_back(std::move(p));
  }
  ++version_;
}

std::vector<const char*> LifecycleRegistry::Unlisted() const {
  std::vector<const char*> out;
  for (const LifecycleParticipant& p : list_)
    if (std::find(order_.begin(), order_.end(), p.name) == order_.end()) out.push_back(p.name);
  return out;
}

// A listed participant stands at its own place; one that is not, right
// after the one it names, else after them all; those standing at one place
// keep the order they registered in.
LifecycleRegistry::TPlace LifecycleRegistry::Place(const LifecycleParticipant& p) const {
  const auto listed = [this](std::string_view name) {
    return static_cast<size_t>(std::find(order_.begin(), order_.end(), name) - order_.begin());
  };
  if (const size_t own = listed(p.name); own < order_.size()) return {own, 0};
  uint64_t serial = 0;
  for (const auto& [name, n] : serials_)
    if (name == p.name) serial = n;
  return {listed(p.after), 1 + serial};
}

// Calls `member` of each participant that has it, through `invoke`, until
// `invoke` returns false. A hook may register or remove participants (itself
// included: a plug-in unloading, say): the pass then goes on with the first
// participant placed after the one it last called, so the others are still
// called once and in order.
template <typename M, typename F>
bool LifecycleRegistry::Walk(M member, F&& invoke) {
  for (size_t i = 0; i < list_.size(); ++i) {
    if (!(list_[i].*member)) continue;
    const unsigned version = version_;
    const TPlace place = places_[i];
    const std::string name = list_[i].name;
    // A copy: the hook may remove or replace its own participant.
    auto call = list_[i].*member;
    if (!invoke(call, name)) return false;
    if (version_ != version) {
      auto next = std::upper_bound(places_.begin(), places_.end(), place);
      i = static_cast<size_t>(next - places_.begin()) - 1;  // the loop steps onto `next`
    }
  }
  return true;
}

template <typename M, typename... A>
void LifecycleRegistry::Each(M member, A&&... args) {
  Walk(member, [&](auto& call, const std::string&) {
    call(args...);
    return true;
  });
}

void LifecycleRegistry::Opening(LifecycleContext& ctx) { Each(&LifecycleParticipant::opening, ctx); }
void LifecycleRegistry::Load(LifecycleContext& ctx) { Each(&LifecycleParticipant::load, ctx); }
void LifecycleRegistry::Start(LifecycleContext& ctx) { Each(&LifecycleParticipant::start, ctx); }
void LifecycleRegistry::Started(LifecycleContext& ctx) { Each(&LifecycleParticipant::started, ctx); }
void LifecycleRegistry::Running(LifecycleContext& ctx) { Each(&LifecycleParticipant::running, ctx); }

// The first participant that ends the start quietly is the last one asked.
void LifecycleRegistry::Opened(LifecycleContext& ctx) {
  ctx.endQuietly = false;
  Walk(&LifecycleParticipant::opened, [&ctx](auto& call, const std::string&) {
    call(ctx);
    return !ctx.endQuietly;
  });
}
void LifecycleRegistry::Shutdown(LifecycleContext& ctx) { Each(&LifecycleParticipant::shutdown, ctx); }
void LifecycleRegistry::Close(LifecycleContext& ctx) { Each(&LifecycleParticipant::close, ctx); }
void LifecycleRegistry::Destroy(LifecycleContext& ctx) { Each(&LifecycleParticipant::destroy, ctx); }

bool LifecycleRegistry::CloseQuery(LifecycleContext& ctx) {
  ctx.refusedBy.clear();
  // The first refusal ends the query: those after it are not asked.
  return Walk(&LifecycleParticipant::closeQuery, [&ctx](auto& call, const std::string& name) {
    if (call(ctx)) return true;
    ctx.refusedBy = name;
    return false;
  });
}

void LifecycleRegistry::VarChanged(const AnsiString& bracketName, const AnsiString& value) {
  Each(&LifecycleParticipant::varChanged, bracketName, value);
}

void LifecycleRegistry::ModalState(bool ended) { Each(&LifecycleParticipant::modalState, ended); }
void LifecycleRegistry::InputBlock(bool blocked) { Each(&LifecycleParticipant::inputBlock, blocked); }
bool LifecycleRegistry::Key(int key, unsigned modifiers) {
  return !Walk(&LifecycleParticipant::key, [&](auto& call, const std::string&) { return !call(key, modifiers); });
}

void LifecycleRegistry::WindowState(TWindowChange change) { Each(&LifecycleParticipant::windowState, change); }
void LifecycleRegistry::PageChanging(int page) { Each(&LifecycleParticipant::pageChanging, page); }
void LifecycleRegistry::PageLeave(int page, bool withMaster) { Each(&LifecycleParticipant::pageLeave, page, withMaster); }
void LifecycleRegistry::PageEnter(int page, bool withMaster) { Each(&LifecycleParticipant::pageEnter, page, withMaster); }
void LifecycleRegistry::PageShown(int page, bool withMaster) { Each(&LifecycleParticipant::pageShown, page, withMaster); }

}  // namespace vl
