// Contents made up for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// n bytes that do not compress, the same for the same seed.
std::vector<uint8_t> noise(size_t n, uint32_t seed);
