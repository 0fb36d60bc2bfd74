#pragma once
// The world chunk: its header struct, the world's material list, the sector tree as nested
// plane-sector and world-sector chunks with their arrays and packed cell trees, and the
// plugin data of every sector and of the world; read into one block holding the world and
// all its sectors.
// The block's size and carves are checked in 64 bits; the reader refuses a 65th plane level and
// cell trees past node 127, and gives back what the sectors read so far took when it fails. A
// sector triangle naming a material past the world's list goes into its mesh without one.

#include "engine/core/streams.h"
#include "engine/worlds/world_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The caller has consumed the world chunk's header.
u32 WorldStreamRead(Env& g, Guest<Stream> stream);
u32 WorldStreamWrite(Env& g, u32 world, Guest<Stream> stream);
u32 WorldStreamSize(Env& g, u32 world);
u32 WorldSectorStreamSize(Env& g, u32 world, u32 sector);
u32 WorldReadSectorHeader(Env& g, Guest<Stream> stream, Guest<SectorStreamRecord> record,
                          Out<u32> consumed);
u32 WorldReadPlaneHeader(Env& g, Guest<Stream> stream, Guest<PlaneStreamRecord> record,
                         Out<u32> consumed);
u32 WorldReadHeader(Env& g, Guest<Stream> stream, Guest<WorldStreamHeader> record,
                    Out<u32> consumed);
// The packed cell tree's length in bytes: 3 x (the highest node reached) + 3; past the
// record's 384 bytes for a tree that reaches a node above 127.
u32 SectorTreeSize(Env& g, u32 tree);

}  // namespace qv::game
