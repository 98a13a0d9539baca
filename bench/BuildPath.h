#pragma once

#include <filesystem>
#include <string>

// A program of this build, from its path relative to the running benchmark's folder. The build
// hands the benchmarks relative paths so that each compiles to the same object in every clone, and
// a fresh clone is served from the compiler cache.
inline std::string buildProgram(const char* relative)
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / relative).lexically_normal().string();
}
