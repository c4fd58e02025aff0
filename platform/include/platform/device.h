#pragma once
// The device: its unique identifier and the wall clock. Tests may set the clock.

#include <cstdint>
#include <functional>
#include <string>

namespace Platform::Device {

// A random identifier made on first use and kept in the persistent folder, so it stays
// the same between runs (32 lower-case hexadecimal characters).
std::string UniqueIdentifier();

// Milliseconds since 1970-01-01 00:00:00 UTC, with a fraction.
double UtcMilliseconds();
// Replaces the wall clock (nullptr: the system clock again). For tests.
void SetClockForTests(std::function<double()> utcMilliseconds);

}  // namespace Platform::Device
