// Measures the most heap memory a piece of code holds at once: this test
// program replaces the global operator new and delete, which keep a running
// total of the bytes allocated and not yet freed.
#pragma once

#include <cstddef>

// The peak is taken from the moment of construction.
class PeakAllocation {
 public:
  PeakAllocation();
  // The most bytes held at once beyond what was held at construction.
  size_t Bytes() const;

 private:
  size_t base_;
};
