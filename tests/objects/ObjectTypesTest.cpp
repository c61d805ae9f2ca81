// The table of object types: each row's number reaches its class through the
// publication reader, and what an object can do answers as its row says.
#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <typeinfo>

#include "ObjectsTestSupport.h"

using namespace vl;
using namespace vltest;

namespace {

// The class an object really is, without its namespace.
std::string ClassOf(const TVellionObj& obj) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(obj).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(obj).name();
  std::free(name);
  const size_t colon = out.rfind("::");
  return colon == std::string::npos ? out : out.substr(colon + 2);
}

class ObjectTypes : public ObjectsTest {
 protected:
  // One object of every type on one page, named T<number>.
  void LoadEveryType() {
    std::string text = "NEWPAGE=One\n";
    for (int t = kFirstObjectType; t <= kLastObjectType; ++t)
      text += "ObjectType=" + std::to_string(t) + "\nName=T" + std::to_string(t) + "\nX=1\nY=1\nW=40\nH=30\n";
    ASSERT_TRUE(Load(text));
  }
};

TEST(ObjectTypeTable, NumbersAndClassNamesRoundTrip) {
  EXPECT_EQ(ObjectTypeRow(kFirstObjectType - 1), nullptr);
  EXPECT_EQ(ObjectTypeRow(kLastObjectType + 1), nullptr);
  EXPECT_EQ(ObjectClassName(25), nullptr);
  EXPECT_EQ(ObjectTypeCaps(1), kCapNone);
  EXPECT_EQ(ObjectTypeNamed("TVellionNothing"), 0);
  for (int t = kFirstObjectType; t <= kLastObjectType; ++t) {
    const TObjectTypeRow* row = ObjectTypeRow(t);
    ASSERT_NE(row, nullptr) << t;
    EXPECT_EQ(row->number, t);
    EXPECT_EQ(ObjectTypeNamed(row->className), t) << row->className;
  }
  EXPECT_STREQ(ObjectClassName(kObjectTypeLinkedArticle), "TVellionLinkedArticle");
  EXPECT_EQ(kObjectTypePushButton, 3);
  EXPECT_EQ(kObjectTypeContainer, 21);
}

// The reader keeps each record's number, and the object made of it is the
// class its row names, of that type.
TEST_F(ObjectTypes, EveryRowIsMadeAsItsClassFromThePublication) {
  LoadEveryType();
  for (int t = kFirstObjectType; t <= kLastObjectType; ++t) {
    SCOPED_TRACE(t);
    TVellionObj* obj = Obj("T" + std::to_string(t));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->ObjType(), t);
    EXPECT_EQ(ClassOf(*obj), ObjectClassName(t));
    EXPECT_TRUE(ObjectTypeBuilt(t));
  }
}

// Every accessor of a capability gives the object's part exactly when the
// row says the type has it.
TEST_F(ObjectTypes, CapabilitiesAnswerAsTheRowSays) {
  LoadEveryType();
  const std::vector<std::pair<ObjectCap, std::function<const void*(TVellionObj&)>>> parts = {
      {kCapRichText, [](TVellionObj& o) -> const void* { return o.RichText(); }},
      {kCapArticle, [](TVellionObj& o) -> const void* { return o.Article(); }},
      {kCapButton, [](TVellionObj& o) -> const void* { return o.Button(); }},
      {kCapInput, [](TVellionObj& o) -> const void* { return o.Input(); }},
      {kCapEditField, [](TVellionObj& o) -> const void* { return o.EditField(); }},
      {kCapList, [](TVellionObj& o) -> const void* { return o.ItemList(); }},
      {kCapSlider, [](TVellionObj& o) -> const void* { return o.TrackBar(); }},
      {kCapTimer, [](TVellionObj& o) -> const void* { return o.Timer(); }},
      {kCapHolder, [](TVellionObj& o) -> const void* { return o.Holder(); }},
      {kCapDrag, [](TVellionObj& o) -> const void* { return o.Drag(); }},
      {kCapBrowser, [](TVellionObj& o) -> const void* { return o.Browser(); }},
      {kCapFlash, [](TVellionObj& o) -> const void* { return o.Flash(); }},
      {kCapMedia, [](TVellionObj& o) -> const void* { return o.MediaPlayer(); }},
  };
  for (int t = kFirstObjectType; t <= kLastObjectType; ++t) {
    TVellionObj* obj = Obj("T" + std::to_string(t));
    ASSERT_NE(obj, nullptr) << t;
    for (const auto& [cap, part] : parts) {
      EXPECT_EQ(obj->Can(cap), part(*obj) != nullptr) << ObjectClassName(t) << " capability " << cap;
    }
  }
}

}  // namespace
