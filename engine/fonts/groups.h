#pragma once
// Groups of 2-D objects: an edit form of pointers to separate pool records, and a compact
// form of the records held by value with a draw list sorted by order key, through which
// groups draw, update their matrices, stream and release.

#include "engine/fonts/object_2d.h"
#include "runtime/guest.h"

namespace qv::game {

Guest<Object2D> GroupCreate(Env& g);
// 0, with an empty table and no children, when the table cannot take the count.
Guest<Object2D> GroupInitChildren(Env& g, Guest<Object2D> group, u32 count);
// 0, adding nothing, on a compact group or when the table cannot grow.
Guest<Object2D> GroupAddChild(Env& g, Guest<Object2D> group, Guest<Object2D> child);
Guest<Object2D> GroupCreateChild(Env& g, Guest<Object2D> group, u32 kind);
Guest<Object2D> GroupCreateChildGroup(Env& g, Guest<Object2D> group);
Guest<Object2D> GroupCreateChildShape(Env& g, Guest<Object2D> group);
Guest<Object2D> GroupCreateChildHitArea(Env& g, Guest<Object2D> group);
Guest<Object2D> GroupCreateChildText(Env& g, Guest<Object2D> group, u32 string, u32 font_name);
u32 GroupGetChildCount(Env& g, Guest<Object2D> group);
// NULL past the count.
Guest<Object2D> GroupGetChild(Env& g, Guest<Object2D> group, u32 index);
// Both leave the group as it was when a table, a growth or a record cannot be had.
Guest<Object2D> GroupOpen(Env& g, Guest<Object2D> group);
Guest<Object2D> GroupClose(Env& g, Guest<Object2D> group);
Guest<Object2D> GroupSortDrawList(Env& g, Guest<Object2D> group);
Guest<Object2D> GroupRequestSort(Env& g, Guest<Object2D> group);
Guest<Object2D> GroupForAllChildren(Env& g, Guest<Object2D> group, u32 callback, u32 data);
Guest<Object2D> GroupRender(Env& g, Guest<Object2D> group);
Guest<Object2D> GroupUpdateMatrices(Env& g, Guest<Object2D> group);
u32 GroupRelease(Env& g, Guest<Object2D> group);
u32 GroupDestroy(Env& g, Guest<Object2D> group);

}  // namespace qv::game
