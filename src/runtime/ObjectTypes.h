#pragma once
// The page object types as the publication numbers them: one row each in
// runtime/ObjectTypes.def (number, class name, what a screen reader meets,
// what the object can do). The classes that play them live in src/objects
// and are made from the same rows (objects/PageObjects.h).
#include <cstdint>
#include <string_view>

namespace vl {

constexpr int kFirstObjectType = 2;
constexpr int kLastObjectType = 24;

// kObjectTypeArticle = 2, kObjectTypePushButton = 3, ...
enum : int {
#define VL_OBJECT_TYPE(Name, number, Class, Reader, Caps) kObjectType##Name = number,
#include "runtime/ObjectTypes.def"
};

// What an object of a type can do (the Caps column).
enum ObjectCap : uint32_t {
  kCapNone = 0,
  kCapRichText = 1u << 0,
  kCapArticle = 1u << 1,
  kCapButton = 1u << 2,
  kCapInput = 1u << 3,
  kCapEditField = 1u << 4,
  kCapList = 1u << 5,
  kCapSlider = 1u << 6,
  kCapTimer = 1u << 7,
  kCapHolder = 1u << 8,
  kCapDrag = 1u << 9,
  kCapBrowser = 1u << 10,
  kCapFlash = 1u << 11,
  kCapMedia = 1u << 12,
  kCapWebPane = 1u << 13,
};
constexpr ObjectCap operator|(ObjectCap a, ObjectCap b) { return static_cast<ObjectCap>(uint32_t(a) | uint32_t(b)); }

// What a screen reader meets (the Reader column).
enum class TObjectReaderKind : uint8_t {
  Hidden, Text, Article, Button, CheckBox, Radio, Input, Slider, Image, Clickable, Group, Other
};

struct TObjectTypeRow {
  int number;
  const char* className;
  TObjectReaderKind reader;
  ObjectCap caps;
};

// The row of an ObjectType, nullptr for a number outside 2..24.
const TObjectTypeRow* ObjectTypeRow(int objectType);
// Class name of an ObjectType 2..24 ("TVellionPushBtn" for 3), nullptr else.
const char* ObjectClassName(int objectType);
// The type whose class name is `className` (letter case counts), 0 for none.
constexpr int ObjectTypeNamed(std::string_view className) {
#define VL_OBJECT_TYPE(Name, number, Class, Reader, Caps) \
  if (className == #Class) return number;
#include "runtime/ObjectTypes.def"
  return 0;
}
// The capabilities of a type; none for a number outside 2..24.
ObjectCap ObjectTypeCaps(int objectType);

}  // namespace vl
