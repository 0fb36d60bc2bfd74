/*
 * Runs the real object table and stream code over planted records, with fakes where that code
 * calls string routines and payload methods. SetUp opens the stream module, creates the fakes,
 * writes their addresses into virtual tables and the string function table, and builds the table
 * last. The Add helpers plant a payload and append it to a list, and the counters and vectors of
 * the fixture record what the fakes were asked to do. TearDown empties the lists while the fakes
 * still exist, then undoes the rest.
 */
#include "game/objects/testing/table_fixture.h"

#include <algorithm>
#include <cstring>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::testing {

// Defined here so that the header needs just a pointer, which is why SetUp and TearDown use plain
// new and delete.
struct TableFixture::Fakes {
  explicit Fakes(TableFixture* owner) : t(owner) {}
  // This must stay the first member: the initialisers below capture it, and members are
  // initialised in the order of declaration.
  TableFixture* t;
  // Answers 0 for equal texts and 1 for different ones, so the result tells equality but gives no
  // order.
  Fake<s32(u32, u32)> compare{[t = t](u32 a, u32 b) {
    ++t->compare_calls;
    return t->Text(a, 32) == t->Text(b, 32) ? 0 : 1;
  }};
  Fake<u32(u32)> length{[t = t](u32 text) {
    ++t->length_calls;
    return static_cast<u32>(t->Text(text).size());
  }};
  Fake<u32(u32, u32, u32)> copy_limited{[](Env& g, u32 to, u32 from, u32 limit) {
    // strncpy fills the rest of `limit` with zeros, but adds no terminator when the source is too
    // long: with a limit of 4, "abcdef" leaves the bytes "abcd" alone.
    std::strncpy(reinterpret_cast<char*>(g.mem + to), reinterpret_cast<char*>(g.mem + from), limit);
    return to;
  }};
  Fake<u32(u32, u32, u32)> append_limited{[](Env& g, u32 to, u32 from, u32 limit) {
    // Here `limit` counts the characters appended, not the size of the destination, and a
    // terminator follows them.
    std::strncat(reinterpret_cast<char*>(g.mem + to), reinterpret_cast<char*>(g.mem + from), limit);
    return to;
  }};
  Fake<u32(u32, u32)> find_text{[t = t](u32 text, u32 pattern) {
    // A match returns the start of the text, not the place of the match, so it serves as a yes or
    // no.
    return t->Text(text).find(t->Text(pattern)) != std::string::npos ? text : 0u;
  }};
  Fake<u32(u32), Convention::kThiscall> copy_object{[t = t](Env& g, u32 self) {
    const u32 made = g.Call(sym::game::CrtOperatorNew, Object::kSize);
    // The virtual table pointer is copied with the rest, so a copy is copied and deleted through
    // the same fakes as its source.
    std::memcpy(g.mem + made, g.mem + self, Object::kSize);
    t->copies.push_back(made);
    return made;
  }};
  Fake<u32(u32), Convention::kThiscall> copy_clip{[t = t](Env& g, u32 self) {
    const u32 made = g.Call(sym::game::CrtOperatorNew, Resource::kSize);
    std::memcpy(g.mem + made, g.mem + self, Resource::kSize);
    t->copies.push_back(made);
    return made;
  }};
  // Copies came from the guest heap and go back there; planted payloads stay.
  Fake<u32(u32, u32), Convention::kThiscall> delete_payload{[t = t](Env& g, u32 self, u32) {
    t->deleted.push_back(self);
    // A payload counts as a heap block if copy_object or copy_clip logged it; the second argument
    // has no say in this.
    if (std::find(t->copies.begin(), t->copies.end(), self) != t->copies.end()) {
      g.Call(sym::game::CrtOperatorDelete, self);
    }
    return self;
  }};
  // This fake takes over a routine at a fixed address. The ones above have no such address and are
  // reached through the tables that SetUp fills.
  Fake<u32(u32), Convention::kThiscall> member1{
      sym::game::GetMember1.address, [](Env& g, u32 holder) { return g.Load<u32>(holder); }};
};

void TableFixture::SetUp() {
  GameFixture::SetUp();
  PlantImageData(qv::testing::StreamImageData());
  // The module must answer with the globals address it was given; otherwise the assertion leaves
  // SetUp and nothing below is prepared.
  ASSERT_EQ(CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                      qv::testing::kStreamModuleBlockOffset, 4u),
            kEngineGlobals);
  {
    // The fakes go into the dispatcher together, once.
    FakeBatch batch(*this);
    fakes_ = new Fakes(this);
  }
  Fakes& f = *fakes_;
  PlantVtableAt(kObjectListNodeVtable.address, {sym::game::ObjectListNodeDelete.address});
  // Slot 1 copies and slot 3 deletes; slots 0 and 2 hold 0 and must not be called.
  object_vtable = PlantVtable({0, f.copy_object.address(), 0, f.delete_payload.address()});
  clip_vtable = PlantVtable({0, f.copy_clip.address(), 0, f.delete_payload.address()});
  E().Store<u32>(kStringFunctions + 0x0C, f.copy_limited.address());
  E().Store<u32>(kStringFunctions + 0x14, f.append_limited.address());
  E().Store<u32>(kStringFunctions + 0x20, f.find_text.address());
  E().Store<u32>(kStringFunctions + 0x24, f.compare.address());
  E().Store<u32>(kStringFunctions + 0x2C, f.length.address());
  // Built last, when the virtual tables and string routines are in place.
  table = NewTable();
}

void TableFixture::TearDown() {
  // The payloads' virtual tables point at the fakes, so the lists are emptied before these are
  // deleted. Just the lists of `table` are covered, not those of further tables from NewTable.
  for (const u32 list : {T().resources().Address(), T().objects().Address()}) {
    CallThiscall<void>(sym::game::ObjectListRemoveAll.address, list);
  }
  delete fakes_;
  fakes_ = nullptr;
  CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
            qv::testing::kStreamModuleBlockOffset, 4u);
  GameFixture::TearDown();
}

std::string TableFixture::Text(u32 at, u32 limit) {
  return ReadGuestCString(mem, at, limit);
}

void TableFixture::SetText(u32 at, const std::string& text) {
  // The terminator is written too, so a text of 5 characters takes 6 bytes. The field's size is
  // not checked, so the caller must pass a text that fits.
  std::memcpy(mem + at, text.c_str(), text.size() + 1);
}

u32 TableFixture::NewTable() {
  const u32 at = PlantRecord<ObjectTable>().address;
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableInit.address, at), at);
  return at;
}

u32 TableFixture::NewObject(const std::string& name, u32 handle, u32 model) {
  const u32 at = PlantRecord<Object>().address;
  const Object o = O(at);
  o.vtable() = object_vtable;
  SetText(o.model_name().Address(), name);
  o.handle() = handle;
  o.model() = model;
  return at;
}

u32 TableFixture::NewClip(const std::string& file_name, const std::string& name, u32 handle) {
  const u32 at = PlantRecord<Resource>().address;
  const Resource r = R(at);
  r.vtable() = clip_vtable;
  // The file name goes into the first name field and the clip's own name into the second.
  SetText(r.name().Address(), file_name);
  SetText(r.second_name().Address(), name);
  r.id() = handle;
  return at;
}

u32 TableFixture::AddObject(const std::string& name, u32 handle, u32 model, u32 into) {
  const u32 at = NewObject(name, handle, model);
  const ObjectList list = E()[Guest<ObjectTable>{into != 0 ? into : table}].objects();
  // Inserting before the end node appends, so the list keeps the order of the Add calls.
  CallThiscall(sym::game::ObjectListInsertBefore.address, list.Address(), at, u32{list.end()}, 0u);
  return at;
}

u32 TableFixture::AddClip(const std::string& file_name, const std::string& name, u32 handle,
                          u32 into) {
  const u32 at = NewClip(file_name, name, handle);
  const ObjectList list = E()[Guest<ObjectTable>{into != 0 ? into : table}].resources();
  CallThiscall(sym::game::ObjectListInsertBefore.address, list.Address(), at, u32{list.end()}, 0u);
  return at;
}

std::vector<u32> TableFixture::Payloads(const ObjectList& list) {
  std::vector<u32> out;
  // The end node carries no payload and stops the walk; in an empty list it is also the first
  // node, and the result is empty.
  for (u32 node = list.first(); node != list.end();
       node = E()[Guest<ObjectListNode>{node}].next()) {
    out.push_back(E()[Guest<ObjectListNode>{node}].element());
  }
  return out;
}

std::vector<u32> TableFixture::Handles(const ObjectList& list) {
  std::vector<u32> out;
  // Each payload is read as an Object, so this suits a table's object list, not its clips.
  for (const u32 p : Payloads(list)) out.push_back(O(p).handle());
  return out;
}

void TableFixture::PlantScene(u32 world) {
  scene = PlantRecord<WorldRoot>().address;
  holder = Allocate(8);
  // The world is the holder's first word, the one the member1 fake returns for this holder.
  E().Store<u32>(holder, world);
  E().Store<u32>(kWorldRootPointer.address, scene);
  E()[Guest<WorldRoot>{scene}].world_holder() = Guest<WorldHolder>{holder};
  E()[Guest<WorldRoot>{scene}].object_table() = Guest<ObjectTable>{table};
}

u32 TableFixture::OpenRead(const std::vector<u8>& bytes) {
  const u32 buffer = PlantBytes(bytes.data(), static_cast<u32>(bytes.size()));
  // The stream is opened from a pair of words, the buffer's address and its size, and not from the
  // bytes directly.
  const u32 data = Allocate(8);
  E().Store<u32>(data, buffer);
  E().Store<u32>(data + 4, static_cast<u32>(bytes.size()));
  return CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamRead, data);
}

u32 TableFixture::OpenWrite() {
  return CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamWrite, 0u);
}

std::vector<u8> TableFixture::CloseWrite(u32 stream) {
  const u32 out = PlantRecord<StreamMemory>().address;
  EXPECT_EQ(CallCdecl(sym::game::StreamClose.address, stream, out), 1u);
  const StreamMemory m = E()[Guest<StreamMemory>{out}];
  // The bytes are copied to the host before the engine's free routine releases the buffer they lie
  // in.
  std::vector<u8> bytes(mem + m.buffer(), mem + m.buffer() + m.size());
  if (m.buffer() != 0) E().Call(EngineMemory(E()).free(), u32{m.buffer()});
  return bytes;
}

}  // namespace qv::game::testing
