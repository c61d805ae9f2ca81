#pragma once
// One run of a publication: everything the run owns, in one object. The
// package (opened once), the publication-wide values, the clock and its
// timers live here as members; the layers above keep their own state types
// (the variables, the interpreter's counters, the page objects, the window)
// and hold them in the session as parts:
//
//   TPageObjects& TheObjects() { return TheSession().Part<TPageObjects>(); }
//
// A part is made on first use and destroyed with the session, in the reverse
// order of making, so the session never includes a header of a layer above
// it. `TheSession()` is the session in force: the program's own, made on
// first use, until a `SessionScope` puts a fresh one in force for its span
// (a test, a chained publication's start).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl {

class Clock;
class TPackage;
struct ProcessValues;

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The run's package: opened once at the start, and read by the code page's
  // choice, the start's questions (the web engine, the window's frame) and
  // the main window alike.
  TPackage& Package();
  // The publication-wide values (dialog font, link colour, colour counts,
  // the command line's text).
  ProcessValues& Values();
  // The run's clock; empty until first asked for (TheClock makes the real
  // one) or installed.
  std::unique_ptr<Clock>& ClockSlot() { return clock_; }

  // The part of type T, made (default-constructed) on first use. Asked for
  // on every line an action runs: the last answer is kept with the
  // session's stamp, which changes whenever a part of it goes.
  template <typename T>
  T& Part() {
    if (LastPart<T>::stamp == stamp_) return *LastPart<T>::part;
    return FindPart<T>();
  }
  // Whether the part of type T was made (and not yet destroyed).
  template <typename T>
  bool Has() const {
    const size_t i = PartIndex<T>();
    return i < slots_.size() && slots_[i].object;
  }
  // Hands the part of type T over to `to` (the variables a chained
  // publication keeps, say); `to` loses the one it had. Nothing happens when
  // this session has no such part.
  template <typename T>
  void MovePartTo(Session& to) {
    const size_t i = PartIndex<T>();
    if (i >= slots_.size() || !slots_[i].object) return;
    to.Adopt(i, slots_[i].object, slots_[i].destroy);
    slots_[i] = Slot{};
    Forget(i);
  }

 private:
  // The last answer of Part<T>, and the stamp of the session it came from.
  template <typename T>
  struct LastPart {
    static inline uint64_t stamp = 0;
    static inline T* part = nullptr;
  };
  template <typename T>
  [[gnu::noinline]] T& FindPart() {
    const size_t i = PartIndex<T>();
    T* part = i < slots_.size() && slots_[i].object
                  ? static_cast<T*>(slots_[i].object)
                  : static_cast<T*>(Make(i, new T(), [](void* p) { delete static_cast<T*>(p); }));
    LastPart<T>::stamp = stamp_;
    LastPart<T>::part = part;
    return *part;
  }
  struct Slot {
    void* object = nullptr;
    void (*destroy)(void*) = nullptr;
  };
  static size_t NewPartIndex();
  static uint64_t NewStamp();
  template <typename T>
  static size_t PartIndex() {
    static const size_t index = NewPartIndex();
    return index;
  }
  void* Make(size_t index, void* object, void (*destroy)(void*));
  void Adopt(size_t index, void* object, void (*destroy)(void*));
  void Forget(size_t index);

  uint64_t stamp_ = NewStamp();  // never the same in two sessions
  std::vector<Slot> slots_;      // by part index
  std::vector<size_t> made_;  // part indexes in the order they were made
  std::unique_ptr<Clock> clock_;
};

// The session in force. Asked on every line an action runs: a plain
// pointer, the program's own session made on the first ask.
extern Session* gSessionInForce;
Session& ProgramSession();
inline Session& TheSession() {
  Session* s = gSessionInForce;
  return s ? *s : ProgramSession();
}

// Ends the session in force and puts a fresh one in its place (a chained
// publication starts in one of its own): `carry` moves into the new session
// what goes on from the old one, before the old one is destroyed. The new
// session takes the old one's place everywhere: a `SessionScope` that put
// the old one in force ends the new one.
void NextSession(void (*carry)(Session& from, Session& to));

// Puts a fresh session in force for the object's span; the one in force
// before comes back when it ends. The fresh session is destroyed while it is
// still in force, so what its parts do as they go reaches their own run.
class SessionScope {
 public:
  SessionScope();
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;
};

}  // namespace vl
