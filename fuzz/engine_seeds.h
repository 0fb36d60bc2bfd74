#pragma once
// The seeds of the engine's fuzz targets, written by the engine's own stream writers on the
// targets' fixtures: each file is the target's selector byte and the chunk as written.

#include <filesystem>

namespace qv::fuzz {

void EngineModelsSeeds(const std::filesystem::path& folder);
void EngineTexturesSeeds(const std::filesystem::path& folder);
void EngineObjects2DSeeds(const std::filesystem::path& folder);
void EngineAnimationsSeeds(const std::filesystem::path& folder);
void EngineMorphsSeeds(const std::filesystem::path& folder);
void EngineSkinsSeeds(const std::filesystem::path& folder);
void EngineCollisionSeeds(const std::filesystem::path& folder);
void EnginePatchesSeeds(const std::filesystem::path& folder);
void EngineVisibilitySeeds(const std::filesystem::path& folder);

}  // namespace qv::fuzz
