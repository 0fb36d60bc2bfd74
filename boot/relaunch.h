#pragma once
// Starting this program again on another translated image when the title reboots
// into another executable, and the launch data file that hands the launch data page
// to the next process.

#include <filesystem>
#include <string>
#include <vector>

namespace qv::boot {

// Starts the image's program with this process's arguments, waits at most 15 s for
// its hand-over or its end, and ends this process; never returns.
[[noreturn]] void Relaunch(const char* image);

// The program of an image: beside the running executable, under the image's name.
std::filesystem::path RelaunchProgram(const std::filesystem::path& exe_folder,
                                      const std::string& image);
// The successor's arguments after its program: this process's own (`command_line`
// with the program first), "--relaunched" added unless it occurs in the program or
// any argument already, every "--launcher" left out.
std::vector<std::string> RelaunchArguments(const std::filesystem::path& program,
                                           const std::vector<std::string>& command_line);

// The path of "launch.bin", chosen by the boot in the title's cache folder; empty
// before the boot.
std::string LaunchDataPath();
void SetLaunchDataPath(const std::string& path);

}  // namespace qv::boot
