// The value record engine objects talk with: a message id and two parameters
// for the object with a given handle. The kernel's modules carry it too (a
// sound's completion names the object to tell), so it is declared here, below
// the object layer that gives it its meaning.
#pragma once

#include <cstdint>

struct MessageRecord {
  int32_t target = 0;   // handle of the receiving object; 0 none
  int32_t message = 0;  // an EV_ id or a number private to the receiving class
  intptr_t p1 = 0;
  intptr_t p2 = 0;  // for input events the address of an InputState copy
};
