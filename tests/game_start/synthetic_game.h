#pragma once
// The game's own start-up on a synthetic disc: the game's image descriptor, whose sections
// carry the ledger's values at their addresses, the console start-up's part the game's code
// does not hold (the entry that runs the static initialisers, game::Main and the exit path,
// and the C runtime's heap), and the disc it is shipped on. The start-up's code
// (synthetic_game.cpp) is linked only into QuillbyVantageGameStart; the test reads this
// header alone.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::game_start {

// The game image's layout: its code range, base and thunk table are the game's; the region
// runs on through the placeholder block, past it the tail to the state end.
constexpr uint32_t kImageBase = 0x10000;
constexpr uint32_t kCodeStart = 0x11000;
constexpr uint32_t kCodeEnd = 0x35DE6C;
constexpr uint32_t kEntry = 0x12C405;
constexpr uint32_t kThunkTable = 0x35DB54;
constexpr uint32_t kDataStart = 0x35E000;
constexpr uint32_t kDataEnd = 0x37A0C0;
constexpr uint32_t kPlaceholderStart = 0x37B000;
// The image carries the placeholder block's words as far as this, the ledger's values and
// the records of ours they point to; past it the block is the game's zeroed state.
constexpr uint32_t kImageEnd = 0x393000;

// The words of the synthetic start-up itself, between the image's last section and the
// placeholder block, where the game has nothing: the C runtime heap's next free byte, its
// live blocks and freed ones, the stand-in lines already logged and rand's seed.
constexpr uint32_t kStartUpWords = 0x37A100;
constexpr uint32_t kHeapNext = kStartUpWords;
constexpr uint32_t kHeapLive = kStartUpWords + 4;
constexpr uint32_t kHeapBase = kStartUpWords + 8;
constexpr uint32_t kHeapEnd = kStartUpWords + 12;
constexpr uint32_t kStandInsSeen = kStartUpWords + 16;  // 512 bits
constexpr uint32_t kHeapFree = kStartUpWords + 80;      // the first freed block
constexpr uint32_t kRandSeed = kStartUpWords + 84;
// The frames of play the player's frame has seen.
constexpr uint32_t kPlayerFrames = kStartUpWords + 88;
// The player's frame logs the actor's place on the first frame of play and on every this many
// after it.
constexpr uint32_t kPlaceEvery = 100;
// The frame of play at which it logs a hash of the console's memory.
constexpr uint32_t kHashFrame = 200;
// The frames of play whose pictures the story run takes, at which it logs the camera's view
// too: while the ring effect runs, halfway through the actor's move (pressed at 150, its clip
// half a second long), and once the actor has moved (before the memory's hash, at which the
// second run stops, once its pictures are written).
constexpr uint32_t kLevelShotFrames[3] = {60, 165, 190};
// The C runtime's open files (game_files.cpp), to kStartUpWords + 0xEFF.
constexpr uint32_t kCrtFiles = kStartUpWords + 0xB00;
// The marks of the screens' class-table stand-ins, by screen id and slot, from this bit.
constexpr uint32_t kFirstSlotMark = 128;
constexpr uint32_t kHeapBytes = 48u << 20;

// Kernel imports in thunk-table order.
constexpr std::string_view kImportNames[] = {
    "HalInitiateShutdown",
    "NtAllocateVirtualMemory",
    "MmAllocateContiguousMemory",
    "KeTickCount",
    // The console library's file and sleep routines' and the C runtime's file routines'
    // kernel calls.
    "NtCreateFile",
    "NtReadFile",
    "NtClose",
    "NtQueryInformationFile",
    "KeDelayExecutionThread",
};
enum Import : uint32_t {
  kHalInitiateShutdown,
  kNtAllocateVirtualMemory,
  kMmAllocateContiguousMemory,
  kKeTickCount,
  kNtCreateFile,
  kNtReadFile,
  kNtClose,
  kNtQueryInformationFile,
  kKeDelayExecutionThread,
  kImportCount,
};
static_assert(sizeof kImportNames / sizeof kImportNames[0] == kImportCount);

// The lines the start-up logs through the kernel's debug print.
constexpr std::string_view kMainReturned = "game start: game::Main returned";

// The executable: the ledger's values in its sections, entry kEntry.
std::vector<uint8_t> GameXbe();
// A disc image holding default.xbe and the files the start-up opens.
void WriteGameDisc(const std::filesystem::path& path);

// The front end's files on the disc, by their paths from its root (game_disc_frontend.cpp).
struct DiscFile {
  std::string path;
  std::vector<uint8_t> bytes;
};
std::vector<DiscFile> FrontEndDiscFiles();
// The colour, as 0xRRGGBB, of unit (u, v) of the picture of texture slot `slot`, and the
// texels of a unit.
uint32_t FrontEndSheetColour(uint32_t slot, int32_t u, int32_t v);
float FrontEndSheetUnit();

// Level 1's file, written by the game's and the engine's own writers in a scratch engine
// (game_disc_level.cpp), at the path the shell's level loader builds, from the disc's root.
std::vector<DiscFile> LevelDiscFiles();
// The level value the file is written under: the newest form the readers know (the camera
// zones' last body change).
constexpr uint32_t kLevelFileVersion = 0x1015;
// Level 1's world: a room of a floor at height 0 and four walls, its floor a square of this
// half-width about the origin, held under this name.
constexpr float kRoomHalf = 10;
constexpr float kWallHeight = 4;
constexpr const char* kRoomName = "quill01 room";
// The room's prelight colours (the engine's colour words: red in the low byte), of the floor
// and of the walls facing -x, +x, -z and +z, in that order.
constexpr uint32_t kRoomPrelight[5] = {0xFF305030, 0xFF604040, 0xFF404060, 0xFF606040, 0xFF406060};
// The share of the light the room's material takes (its ambient and diffuse factors): level 1's
// default lights, a grey ambient and two directional lights from above, would lift every
// surface of a material taking all of it to white; at this share each keeps its own colour.
constexpr float kRoomLightShare = 0.4f;
// Its path: a loop of these points at the height of a mover about the room's middle.
constexpr float kPathPoints[4][3] = {{-5, 1, -5}, {5, 1, -5}, {5, 1, 5}, {-5, 1, 5}};
// Its lights: an ambient one and a point lamp over the middle, of this reach (level 1's load
// reads them and drops them for the light list's default lights).
constexpr float kLampPosition[3] = {0, 3, 0};
constexpr float kLampRadius = 20;
// The actor's start: point 0 of the start child, a walkable patch of two points side by side
// across the floor (the strip from the -x wall to x = kStartPatchEdge, and the strip from there
// to the +x wall, each from the -z wall to the +z wall), at this place on it; the other point
// is its neighbour across their shared edge, the point a press to that side moves the actor to.
// (The child list's reader bounds a child's counts by the bytes its stream still holds, so a
// child of more points reads back as well.)
constexpr float kStartPoint[3] = {0, 0, -5};
constexpr float kStartPatchEdge = 4;
constexpr uint32_t kStartPatches = 2;
constexpr float kStartPatchPoints[kStartPatches][3] = {{0, 0, -5}, {7, 0, -5}};
// Its camera zone: one that turns the camera's frame (the first kind the controller's walk
// lists) over the whole room and a unit below its floor, where the actor stands: entered at the
// start, it moves the camera from its default orbit (200 units behind its subject, level with
// it) to these absolute yaw, pitch and distance, at this rate (degrees a second, the distance
// keeping step), so that the camera looks down on the actor from over the room's -z edge.
constexpr int32_t kTurnZoneKind = 0;
constexpr float kCameraZoneBox[6] = {kRoomHalf, kWallHeight, kRoomHalf, -kRoomHalf, -1, -kRoomHalf};
constexpr float kCameraZoneFrame[3] = {270, 20, 30};
constexpr float kCameraZoneRate = 40;
// The mover's speed along the path, in units a second of the game's clock.
constexpr float kMoverSpeed = 5;
// The mover's trigger: met as the mover passes this phase of its path.
constexpr float kTriggerPhase = 0.5f;
// Its billboards: quads of this width and height standing at these places.
constexpr float kBillboardSize[2] = {1, 2};
constexpr float kBillboardPositions[3][3] = {{-6, 1, 6}, {0, 1, 6}, {6, 1, 6}};
constexpr uint32_t kBillboardColour = 0xFF40C0FF;
// Its simulated body: a fountain of this many sparks at the room's middle, drawn with the one
// texture of the level's texture dictionary, which the file carries before its level value, of
// this colour (0xAARRGGBB), in the body's colour (the engine's colour word: red in the low
// byte). The sparks start in a box of this width and depth about the middle, on the floor, and
// die once they are higher than its height; they are quads of this side.
constexpr uint32_t kBodySparks = 4;
constexpr const char* kSparkTexture = "spark";
constexpr uint32_t kSparkTexel = 0xFFFFFF80;
constexpr uint32_t kBodyColour = 0xFFFFFFFF;
constexpr float kBodyBox[3] = {1, 1, 1};
constexpr float kSparkSize = 0.25f;
// The path of a level's file from the disc's root, and level 1's bytes.
std::string LevelDiscPath(uint32_t level);
std::vector<uint8_t> LevelFileBytes();

}  // namespace qv::game_start
