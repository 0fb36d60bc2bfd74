/*
 * Sets up an object table whose neighbours are all scripted: the fakes check some arguments, write
 * a line to the log and return answers that the fixture's fields hold. SetUp opens the stream
 * module, builds the table, gives its two id allocators their ranges, plants the scene and then
 * creates the fakes, whose addresses fill the resource virtual table and the string function
 * table. List walks and stream reads still run through the real routines, so fakes such as from_id
 * and clip_read see the table's true state. TearDown empties the lists before the fakes go.
 */
#include "game/objects/testing/table_operations_fixture.h"

namespace qv::game::table_testing {

void TableOperations::SetUp() {
  GameFixture::SetUp();
  PlantImageData(qv::testing::StreamImageData());
  ASSERT_EQ(CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                      qv::testing::kStreamModuleBlockOffset, 4u),
            kEngineGlobals);
  table = PlantRecord<ObjectTable>().address;
  lists.emplace(env(), Allocate(16));
  Env g = E();
  ListFakes::BuildTable(g, table);
  // The same state the load_objects fake leaves behind.
  T().load_state() = 2;
  // The two ranges touch but do not overlap: handles run from 0x2000000 to 0x27FFFFF and resource
  // ids from 0x2800000 to 0x2FFFFFF. An id therefore tells which allocator it came from.
  for (const auto& [allocator, low] :
       {std::pair{T().resource_ids(), 0x2800000u}, std::pair{T().handles(), 0x2000000u}}) {
    allocator.low() = low;
    allocator.high() = low + 0x7FFFFF;
    allocator.step() = 2;
    allocator.last() = low;
  }
  scene = Allocate(68);
  // These two blocks are told apart by address: the member1 and member48 fakes compare their
  // argument with them and do not read the contents.
  holder = Allocate(8);
  view = Allocate(8);
  E().Store<u32>(kWorldRootPointer.address, scene);
  Scene().world_holder() = Guest<WorldHolder>{holder};
  Scene().camera_holder() = Guest<CameraController>{view};
  fakes.emplace(this);
  // The construct fake reads this field when it runs, so it must be set before the first resource
  // is built.
  resource_vtable = PlantVtable({0, fakes->copy.address(), 0, fakes->release.address()});
  E().Store<u32>(kStringFunctions + 0x24, fakes->compare.address());
  E().Store<u32>(kStringFunctions + 0x2C, fakes->length.address());
  E().Store<u32>(kStringFunctions + 0x0C, fakes->copy_limited.address());
  E().Store<u32>(kStringFunctions + 0x14, fakes->append_limited.address());
}

void TableOperations::TearDown() {
  // Resources are released through a virtual table that points at the fakes, so the lists must be
  // empty before `fakes` and `lists` are reset.
  for (const u32 list : {T().resources().Address(), T().objects().Address()}) {
    CallThiscall<void>(sym::game::ObjectListRemoveAll.address, list);
  }
  fakes.reset();
  lists.reset();
  CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
            qv::testing::kStreamModuleBlockOffset, 4u);
  GameFixture::TearDown();
}

TableOperations::Fakes::Fakes(TableOperations* owner)
    : t(owner),
      construct{sym::game::ClipResourceInit.address,
                [t = t](Env& g, u32 self) {
                  // The whole record is cleared before the virtual table goes in at offset 0; the
                  // other order would wipe the pointer.
                  std::memset(g.mem + self, 0, Resource::kSize);
                  g.Store<u32>(self, t->resource_vtable);
                  return self;
                }},
      copy{[](Env& g, u32 self) {
        const u32 made = g.Call(sym::game::CrtOperatorNew, Resource::kSize);
        std::memcpy(g.mem + made, g.mem + self, Resource::kSize);
        return made;
      }},
      release{[](Env& g, u32 self, u32) {
        // Each resource released here is handed to the guest heap's delete, so it must have come
        // from that heap, as those made by `copy` do.
        g.Call(sym::game::CrtOperatorDelete, self);
        return self;
      }},
      base_destroy{sym::game::ResourceBaseDestroy.address,
                   [t = t](u32 self) {
                     // Logs the address and frees nothing, leaving the memory to whoever allocated
                     // it.
                     t->destroyed.push_back(self);
                     return self;
                   }},
      load_from_source{sym::game::ClipResourceLoadHierarchy.address,
                       [t = t](Env& g, u32 self, u32 source) {
                         // A fixed 32 bytes of the source become the name at +8, even when
                         // `load_answer` then reports a failure.
                         std::memcpy(g.mem + self + 8, g.mem + source, 32);
                         // On 32-bit Windows the first word at the fs base points to the newest
                         // exception registration record. Its first four words are kept so that a
                         // test can check the frame its caller has set up around the load.
                         const u32 record = g.Load<u32>(g.ctx.fs_base);
                         t->frame_seen.clear();
                         for (u32 i = 0; i < 4; ++i) {
                           t->frame_seen.push_back(g.Load<u32>(record + 4 * i));
                         }
                         return t->load_answer;
                       }},
      from_id{sym::game::ObjectTableClipFromHandle.address,
              [t = t](u32, u32 id) { return t->ResourceWithId(id); }},
      compare{[t = t](u32 a, u32 b) { return t->Text(a, 32) == t->Text(b, 32) ? 0 : 1; }},
      length{[t = t](u32 text) { return static_cast<u32>(t->Text(text).size()); }},
      copy_limited{[t = t](Env& g, u32 to, u32 from, u32 limit) {
        // The limit is what gets logged, so a test can check the size a caller passes: a limit of
        // 32 reads "copy 32".
        t->log.push_back("copy " + std::to_string(limit));
        std::strncpy(reinterpret_cast<char*>(g.mem + to), reinterpret_cast<char*>(g.mem + from),
                     limit);
        return to;
      }},
      append_limited{[t = t](Env& g, u32 to, u32 from, u32 limit) {
        t->log.push_back("append " + std::to_string(limit));
        std::strncat(reinterpret_cast<char*>(g.mem + to), reinterpret_cast<char*>(g.mem + from),
                     limit);
        return to;
      }},
      clip_read{sym::game::ClipResourceRead.address,
                [t = t](Env& g, u32 self, u32 stream, u32 load, u32 table_arg, u32 folder) {
                  EXPECT_EQ(load, 1u);
                  EXPECT_EQ(table_arg, t->table);
                  t->log.push_back("read in " + t->Text(folder));
                  const u32 record = t->Allocate(68);
                  // A short read fails before the resource is touched.
                  if (g.Call(sym::game::StreamRead, stream, record, 68u) != 68) {
                    return 0u;
                  }
                  // The record's 32 name bytes go to +8 and the id at its byte 64 goes to +88,
                  // matching the layout that Record builds.
                  std::memcpy(g.mem + self + 8, g.mem + record, 32);
                  g.Store<u32>(self + 88, g.Load<u32>(record + 64));
                  // A resource named "bad" fails after its record has been consumed and its fields
                  // filled, which lets a test see how the caller cleans up.
                  return t->Text(record, 32) == "bad" ? 0u : 1u;
                }},
      highest_id{sym::game::ObjectTableMaxClipHandle.address,
                 [t = t](u32) {
                   // An empty list gives 0, which lies below the range of the id allocator.
                   u32 most = 0;
                   for (const u32 id : t->ResourceIds()) most = id > most ? id : most;
                   return most;
                 }},
      highest_handle{sym::game::ObjectTableHighestHandle.address,
                     [t = t](u32) { return t->highest_handle; }},
      object_construct{sym::game::ObjectConstruct.address,
                       [](Env& g, u32 self) {
                         // Unlike a resource, an object gets no virtual table here; the record is
                         // all zeros.
                         std::memset(g.mem + self, 0, Object::kSize);
                         return self;
                       }},
      member1{sym::game::GetMember1.address,
              [t = t](u32 at) { return at == t->holder ? kWorld : 0u; }},
      member48{sym::game::GetMember48.address,
               [t = t](u32 at) { return at == t->view ? kCamera : 0u; }},
      join_alt{sym::game::PathJoinAlt.address,
               [t = t](u32 shell) {
                 EXPECT_EQ(shell, kShellObject.address);
                 // Returns 0 until the test sets `folder`.
                 return t->folder;
               }},
      join_choice{sym::game::PathJoinChoice.address,
                  [t = t](u32) { return t->PlantText("d:\\level\\"); }},
      load_model{sym::game::ObjectLoadModel.address,
                 [t = t](u32, u32 name, u32 file, u32 folder, u32 world, u32 in_world) {
                   // Numbers are logged in decimal: kWorld, 0x6200, appears as 25088.
                   t->log.push_back("load " + t->Text(name) + " " + t->Text(file) + " " +
                                    t->Text(folder) + " " + std::to_string(world) + " " +
                                    std::to_string(in_world));
                   return t->model_answer;
                 }},
      load_stream{sym::game::ObjectLoadFromStream.address,
                  [t = t](Env& g, u32 self, u32 stream, u32 zero, u32 world, u32 in_world) {
                    // The handle is read from the object at this moment, so the log shows whether
                    // the caller set it before loading.
                    t->log.push_back("stream " + std::to_string(stream) + " " +
                                     std::to_string(zero) + " " + std::to_string(world) + " " +
                                     std::to_string(in_world) + " handle " +
                                     std::to_string(g[Guest<Object>{self}].handle()));
                    return t->model_answer;
                  }},
      insert{sym::game::ObjectTableInsert.address,
             [t = t](Env& g, u32 self, u32 element, u32 position, u32 copy_flag) {
               // Nothing enters the list: the call is checked and logged, and a fixed value comes
               // back. The position must be the current first node, which means an insertion at
               // the front.
               const Object o = g[Guest<Object>{element}];
               EXPECT_EQ(self, t->table);
               EXPECT_EQ(position, t->T().objects().first());
               // The flag is cut to its low byte, so other bits of the argument do not reach the
               // log.
               t->log.push_back("insert " + t->Text(o.second_name().Address(), 32) + " " +
                                std::to_string(o.handle()) + " " +
                                std::to_string(copy_flag & 0xFF));
               return 0x9000u;
             }},
      add_to_world{sym::game::ObjectAddToWorld.address,
                   [t = t](u32 object, u32 world) {
                     t->log.push_back("add " + std::to_string(world));
                     // An object whose model is 0x6666 is refused, which gives a test one failing
                     // object among others that succeed.
                     return t->E()[Guest<Object>{object}].model() == 0x6666 ? 0u : 1u;
                   }},
      play_flag4{sym::game::ObjectPlayFlag4.address,
                 [t = t](u32 object) { return t->flag4[object]; }},
      for_all_parts{sym::game::ModelForAllParts.address,
                    [t = t](Env& g, u32 model, u32 callback, u32 data) {
                      EXPECT_EQ(callback, sym::game::PartVisibleVisitor.address);
                      EXPECT_EQ(g.Load<u32>(data), 0u) << "the flag starts at 0";
                      // No part is visited: the fake writes the flag the visitor would be expected
                      // to set, and leaves it at 0 for a model not marked in `visible`.
                      if (t->visible[model] != 0) g.Store<u32>(data, 1);
                      return model;
                    }},
      update{sym::game::ObjectUpdate.address,
             [t = t](Env& g, u32 object, u32 camera, f32 dt) {
               // With model 0x6500, camera 0x6300 and a step of 0.5 the line is "update 25856
               // 25344 0.500000".
               t->log.push_back("update " + std::to_string(g[Guest<Object>{object}].model()) + " " +
                                std::to_string(camera) + " " + std::to_string(dt));
             }},
      load_set{sym::game::ObjectTableUnload.address,
               [t = t](u32) {
                 // This is the log text for a call to ObjectTableUnload; load_state stays as it
                 // was.
                 t->log.push_back("load set");
                 return 1u;
               }},
      load_objects{sym::game::ObjectTableLoad.address,
                   [t = t](u32) {
                     t->log.push_back("load objects");
                     // The state changes with the call, so a caller that looks at it afterwards
                     // finds the table loaded.
                     t->T().load_state() = 2;
                     return 1u;
                   }},
      read_objects{
          sym::game::ObjectTableStreamRead.address,
          [t = t](u32, u32, u32 folder, u32 flag, u32) {
            // The stream is left unread, so its position after the call is where the caller had
            // brought it.
            t->log.push_back("read objects " + t->Text(folder) + " " + std::to_string(flag));
            return t->read_answer;
          }},
      write_resources{sym::game::ObjectTableWriteClips.address,
                      [t = t](u32, u32, u32 flag) {
                        // Nothing is written to the stream; `write_answer` set to 0 makes this
                        // step fail, whereas write_objects below answers 1 each time.
                        t->log.push_back("write resources " + std::to_string(flag));
                        return t->write_answer;
                      }},
      write_objects{sym::game::ObjectTableStreamWrite.address, [t = t](u32, u32, u32 flag) {
                      t->log.push_back("write objects " + std::to_string(flag));
                      return 1u;
                    }} {}

}  // namespace qv::game::table_testing
