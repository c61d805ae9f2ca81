#include "runtime/Session.h"

#include "runtime/Clock.h"
#include "runtime/Global.h"
#include "runtime/Package.h"

namespace vl {
namespace {

// The sessions in force, the program's own at the bottom: kept to the end of
// the program (no part of a run is torn down among the static objects).
// A session is destroyed while it is still in force (see ~Session), so the
// stack holds plain pointers and deletes in place.
std::vector<Session*>& Stack() {
  static auto* stack = new std::vector<Session*>();
  return *stack;
}

}  // namespace

Session::Session() = default;

// A part's destructor may ask for another part (an object stopping its timer
// asks for the clock): the parts go one at a time, the last made first, and
// one made while they go goes too.
Session::~Session() {
  while (!made_.empty()) {
    const size_t i = made_.back();
    made_.pop_back();
    Slot slot = slots_[i];
    slots_[i] = Slot{};
    stamp_ = NewStamp();
    slot.destroy(slot.object);
  }
  clock_.reset();
}

size_t Session::NewPartIndex() {
  static size_t next = 0;
  return next++;
}

uint64_t Session::NewStamp() {
  static uint64_t next = 0;
  return ++next;
}

void* Session::Make(size_t index, void* object, void (*destroy)(void*)) {
  Adopt(index, object, destroy);
  return object;
}

void Session::Adopt(size_t index, void* object, void (*destroy)(void*)) {
  if (index >= slots_.size()) slots_.resize(index + 1);
  if (Slot old = slots_[index]; old.object) {
    Forget(index);
    slots_[index] = Slot{};
    stamp_ = NewStamp();
    old.destroy(old.object);
  }
  slots_[index] = Slot{object, destroy};
  made_.push_back(index);
}

void Session::Forget(size_t index) {
  stamp_ = NewStamp();
  for (auto it = made_.begin(); it != made_.end(); ++it)
    if (*it == index) {
      made_.erase(it);
      return;
    }
}

TPackage& Session::Package() { return Part<TPackage>(); }
ProcessValues& Session::Values() { return Part<ProcessValues>(); }

Session* gSessionInForce = nullptr;

Session& ProgramSession() {
  auto& stack = Stack();
  if (stack.empty()) stack.push_back(new Session());
  gSessionInForce = stack.back();
  return *stack.back();
}

void NextSession(void (*carry)(Session& from, Session& to)) {
  Session& old = TheSession();
  auto next = std::make_unique<Session>();
  if (carry) carry(old, *next);
  delete &old;
  Stack().back() = next.release();
  gSessionInForce = Stack().back();
}

SessionScope::SessionScope() {
  ProgramSession();  // the program's own stays at the bottom
  Stack().push_back(new Session());
  gSessionInForce = Stack().back();
}

SessionScope::~SessionScope() {
  delete Stack().back();
  Stack().pop_back();
  gSessionInForce = Stack().back();
}

}  // namespace vl
