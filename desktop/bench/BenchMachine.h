#pragma once

#include <cstdio>

namespace Tarvelin::Benchmarks {

// The machine's load over the last minute (/proc/loadavg), printed beside every figure because
// this machine is shared; -1 if unknown.
inline double LoadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file) return -1;
    double load = -1;
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
    return load;
}

}  // namespace Tarvelin::Benchmarks
