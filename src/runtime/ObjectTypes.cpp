/*
 * Builds one row per object type from ObjectTypes.def and checks at compile time that the rows run
 * in number order without gaps. Because of that check, each lookup indexes the table directly by
 * number, and an out-of-range number yields null or no capabilities.
 */
#include "runtime/ObjectTypes.h"

namespace vl {
namespace {

// Short aliases so that the Caps column of ObjectTypes.def can be written as, for example, Button
// | Input inside the row initialisers.
constexpr ObjectCap None = kCapNone, RichText = kCapRichText, Article = kCapArticle, Button = kCapButton,
                    Input = kCapInput, EditField = kCapEditField, List = kCapList, Slider = kCapSlider,
                    Timer = kCapTimer, Holder = kCapHolder, Drag = kCapDrag, Browser = kCapBrowser,
                    Flash = kCapFlash, Media = kCapMedia, WebPane = kCapWebPane;

constexpr TObjectTypeRow kRows[] = {
#define VL_OBJECT_TYPE(Name, number, Class, Reader, Caps) {number, #Class, TObjectReaderKind::Reader, Caps},
#include "runtime/ObjectTypes.def"
};

constexpr bool RowsInOrder() {
  int expected = kFirstObjectType;
  for (const TObjectTypeRow& r : kRows)
    if (r.number != expected++) return false;
  // Ending at kLastObjectType + 1 also proves the table has neither too few nor too many rows.
  return expected == kLastObjectType + 1;
}
// A row is found by its number as an index: the rows run 2..24 without a gap.
static_assert(RowsInOrder(), "ObjectTypes.def: one row per number from kFirstObjectType to kLastObjectType, in order");

}  // namespace

const TObjectTypeRow* ObjectTypeRow(int objectType) {
  if (objectType < kFirstObjectType || objectType > kLastObjectType) return nullptr;
  // Type 3 gives kRows[3 - 2], the second row.
  return &kRows[objectType - kFirstObjectType];
}

const char* ObjectClassName(int objectType) {
  const TObjectTypeRow* r = ObjectTypeRow(objectType);
  return r ? r->className : nullptr;
}

ObjectCap ObjectTypeCaps(int objectType) {
  const TObjectTypeRow* r = ObjectTypeRow(objectType);
  return r ? r->caps : kCapNone;
}

}  // namespace vl
